// The system layer on Windows (Win32, Unicode calls throughout).
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "cmdline.h"
#include "handle_win32.h"
#include "os.h"
#include "sysutils.h"
#include "whole_file.h"

namespace os {
namespace {

// Reads go in bounded pieces, so that no single request is huge.
constexpr DWORD kReadChunk = 16 * 1024 * 1024;

// Copies exactly length units; the static_assert in handle_win32.h makes the two character types
// the same size.
UnicodeString FromWide(const wchar_t* text, std::size_t length) {
  return UnicodeString(reinterpret_cast<const char16_t*>(text), length);
}

[[noreturn]] void RaiseCodePageError(DWORD error) {
  // Out-of-memory codes become the run-time's out-of-memory error; every other failure is reported
  // as a missing code page.
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) RaiseOutOfMemory();
  Raise(EEncodingError(u"No mapping for the code page on this system"));
}

// A reparse point without the directory flag: a file exactly when it opens,
// or when another holder keeps it from opening.
bool ReparsePointIsFile(const UnicodeString& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the reparse point, so it succeeds only
  // when the target can be opened for reading.
  Handle probe(::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  if (probe.valid()) return true;
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The attributes could not be read for another reason (a file that another
// program holds, for one): the directory listing still knows the entry.
bool ListedAsFile(const UnicodeString& path) {
  WIN32_FIND_DATAW entry;
  // FindFirstFileW reads the directory entry instead of opening the file.
  const HANDLE search = ::FindFirstFileW(Wide(path), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::uint64_t FileSize(HANDLE file, const UnicodeString& path) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) RaiseOpenError(path, static_cast<int>(::GetLastError()));
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

// The command line comes from the system at each call.
void InitProcess(int, char**) {}

UnicodeString ParamStr(int index) {
  const wchar_t* commandLine = ::GetCommandLineW();
  return GetParamStr(
      std::u16string_view(reinterpret_cast<const char16_t*>(commandLine), std::wcslen(commandLine)),
      index);
}

int LastError() { return static_cast<int>(::GetLastError()); }

UnicodeString SystemErrorText(int code) {
  wchar_t* text = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text, which is copied and then freed with
  // LocalFree; IGNORE_INSERTS leaves any placeholders as they are.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY |
          FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // length excludes the terminating NUL; 0 means the system has no text for the code.
  if (length == 0 || text == nullptr) return {};
  UnicodeString result = FromWide(text, length);
  ::LocalFree(text);
  return result;
}

// A path that does not fit MAX_PATH takes a second call into a buffer of
// exactly the size the first one reported.
UnicodeString FullPathName(const UnicodeString& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetFullPathNameW(Wide(path), MAX_PATH, buffer, nullptr);
  if (length == 0) return {};
  // On success the length excludes the terminator, so below MAX_PATH the path fit; otherwise it is
  // the size needed including the terminator, such as 301 for a 300-character path.
  if (length < MAX_PATH) return FromWide(buffer, length);
  std::wstring longer(length, L'\0');
  const DWORD written = ::GetFullPathNameW(Wide(path), length, longer.data(), nullptr);
  // The second call then writes and returns 300; a result that no longer fits gives empty.
  if (written == 0 || written >= length) return {};
  return FromWide(longer.data(), written);
}

bool FileExists(const UnicodeString& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME) {
      return false;
    }
    return ListedAsFile(path);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The attributes describe the reparse point itself, so the probe open decides by its target.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ReparsePointIsFile(path);
  return true;
}

unsigned AnsiCodePage() { return ::GetACP(); }

unsigned CodePageMaxCharSize(unsigned codePage) {
  CPINFO info;
  if (!::GetCPInfo(codePage, &info)) return 0;
  return info.MaxCharSize;
}

std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes) {
  // Empty input returns at once, since a zero byte count makes the system call fail.
  if (bytes.empty()) return {};
  // The system takes int counts, so anything larger is treated as too big for memory.
  if (bytes.size() > INT_MAX) RaiseOutOfMemory();
  const int byteCount = static_cast<int>(bytes.size());
  // The first call only measures; the second fills a buffer of exactly that size, and any other
  // count is an error.
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), byteCount, nullptr, 0);
  if (length <= 0) RaiseCodePageError(::GetLastError());
  std::u16string text = OutOfMemoryAsError(
      [&] { return std::u16string(static_cast<std::size_t>(length), u'\0'); });
  const int converted = ::MultiByteToWideChar(codePage, 0, bytes.data(), byteCount,
                                              reinterpret_cast<wchar_t*>(text.data()), length);
  if (converted != length) RaiseCodePageError(::GetLastError());
  return text;
}

std::string EncodeCodePage(unsigned codePage, std::u16string_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) RaiseOutOfMemory();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int charCount = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(codePage, 0, wide, charCount, nullptr, 0, nullptr, nullptr);
  if (length <= 0) RaiseCodePageError(::GetLastError());
  std::string bytes = OutOfMemoryAsError(
      [&] { return std::string(static_cast<std::size_t>(length), '\0'); });
  const int converted = ::WideCharToMultiByte(codePage, 0, wide, charCount, bytes.data(), length,
                                              nullptr, nullptr);
  if (converted != length) RaiseCodePageError(::GetLastError());
  return bytes;
}

// Only disk files are read: a pipe or a device could block or never end.
ByteBuffer ReadWholeFile(const UnicodeString& path) {
  // FILE_SHARE_READ lets others read but not write while the file is open here.
  Handle file(::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) RaiseOpenError(path, static_cast<int>(::GetLastError()));
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) RaiseOpenError(path, u"Not a disk file");
  return ReadWholeContent(path, FileSize(file.get(), path), [&](char* into, std::size_t count) {
    // min keeps each request at most kReadChunk bytes, which fits a DWORD; ReadFile reports 0
    // bytes at end of file.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, kReadChunk));
    DWORD got = 0;
    if (!::ReadFile(file.get(), into, wanted, &got, nullptr)) {
      RaiseReadError(path, SysErrorMessage(static_cast<int>(::GetLastError())));
    }
    return static_cast<std::size_t>(got);
  });
}

ModuleAddress LocateAddress(const void* address) {
  HMODULE module = nullptr;
  // FROM_ADDRESS treats the pointer as an address inside a module, and UNCHANGED_REFCOUNT leaves
  // the module's load count alone, so nothing needs freeing afterwards.
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(address), &module)) {
    module = ::GetModuleHandleW(nullptr);
    // An address in no module is reported as the main program at offset 0.
    address = module;
  }
  wchar_t path[MAX_PATH + 1];
  // A path longer than MAX_PATH is cut short; a failure gives length 0 and an empty name.
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  UnicodeString name = FromWide(path, length);
  // npos + 1 wraps to 0 when there is no backslash, keeping the whole name.
  name = name.substr(name.find_last_of(u'\\') + 1);
  return {name, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address) -
                                           reinterpret_cast<std::uintptr_t>(module))};
}

// MB_TASKMODAL with no owner window; MessageBoxW returns only when the box is closed.
void ShowErrorReport(const UnicodeString& text) {
  ::MessageBoxW(nullptr, Wide(text), L"Application Error", MB_OK | MB_ICONHAND | MB_TASKMODAL);
}

// The result is not checked: start-up continues whatever CoInitialize returns.
void InitializeApplicationServices() { (void)::CoInitialize(nullptr); }

}  // namespace os
