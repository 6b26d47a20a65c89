// The safe save on Windows: a new file beside the target, written, flushed
// and swapped in with ReplaceFileW, which keeps the original's attributes,
// security and identity. A directory that lets us create no file, and a
// target with other hard links, are written in place instead.
#include <windows.h>

#include <algorithm>
#include <string>

#include "handle_win32.h"
#include "safe_save.h"
#include "sysutils.h"

namespace {

// Writes go in bounded pieces; the normal file takes one or two.
constexpr std::size_t kWriteChunk = 64 * 1024 * 1024;
// Keeps the temporary and backup names well inside the 255-character limit.
constexpr std::size_t kNameStemLimit = 200;
// Attributes that ReplaceFileW does not promise to carry over and that the
// new file takes from the original; it is always marked for archiving.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kWriteChunk));
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data(), wanted, &wrote, nullptr) || wrote == 0) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

// The path of the file that the handle has open, links resolved; `given`
// where the system cannot tell.
UnicodeString FinalPath(HANDLE file, const UnicodeString& given) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD needed = ::GetFinalPathNameByHandleW(file, nullptr, 0, flags);
  if (needed == 0) return given;
  std::u16string path(needed, u'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(
      file, reinterpret_cast<wchar_t*>(path.data()), needed, flags);
  if (length == 0 || length >= needed) return given;
  path.resize(length);
  return path;
}

// A name beside `target` that nothing has yet: the directory part of the
// path, a marker, the target's name and a number of this process and attempt.
UnicodeString SiblingName(const UnicodeString& target, std::u16string_view kind, unsigned attempt) {
  const std::size_t split = target.find_last_of(u"\\/:") + 1;
  const UnicodeString stem = target.substr(split, kNameStemLimit);
  const std::string number =
      std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt);
  return target.substr(0, split) + u"~" + stem + u"." + UnicodeString(kind) +
         UnicodeString(number.begin(), number.end());
}

// A file created exclusively beside the target, removed again unless it has
// been swapped in.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (file_.valid()) file_.Close();
    if (!path_.empty()) ::DeleteFileW(Wide(path_));
  }
  // False when no file can be made there; GetLastError tells why.
  bool Create(const UnicodeString& target) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const UnicodeString path = SiblingName(target, u"new", attempt);
      const HANDLE file = ::CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        file_.Reset(file);
        path_ = path;
        return true;
      }
      if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
  }
  HANDLE handle() const { return file_.get(); }
  bool Close() { return file_.Close(); }
  const UnicodeString& path() const { return path_; }
  // The file now lives under another name; it is no longer ours to remove.
  void Release() { path_.clear(); }

 private:
  Handle file_;
  UnicodeString path_;
};

// ReplaceFileW moves the original aside to a backup name first, so that
// whatever step of it fails, the original is still to be found.
void SwapIn(const UnicodeString& path, const UnicodeString& target, TemporaryFile& temporary) {
  UnicodeString backup;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    backup = SiblingName(target, u"old", attempt);
    if (::GetFileAttributesW(Wide(backup)) == INVALID_FILE_ATTRIBUTES) break;
  }
  if (::ReplaceFileW(Wide(target), Wide(temporary.path()), Wide(backup), 0, nullptr, nullptr)) {
    temporary.Release();
    ::DeleteFileW(Wide(backup));
    return;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The original went to the backup name but the new file did not follow:
    // the original is put back.
    ::MoveFileExW(Wide(backup), Wide(target), 0);
  }
  RaiseCreateError(path, static_cast<int>(error));
}

// The target stays held until the new file is complete, and is let go just
// before the swap, which needs it free of our own handle.
void ReplaceWithNewFile(const UnicodeString& path, Handle& target, DWORD originalAttributes,
                        const UnicodeString& resolved, std::string_view mark,
                        std::string_view body, TemporaryFile& temporary) {
  const HANDLE file = temporary.handle();
  if (!WriteAll(file, mark) || !WriteAll(file, body)) RaiseWriteError();
  if (!::FlushFileBuffers(file)) RaiseWriteError();
  if (!temporary.Close()) RaiseWriteError();
  const DWORD kept = originalAttributes & kKeptAttributes;
  if (kept != 0 &&
      !::SetFileAttributesW(Wide(temporary.path()), kept | FILE_ATTRIBUTE_ARCHIVE)) {
    RaiseWriteError();
  }
  target.Close();
  SwapIn(path, resolved, temporary);
}

bool SetFileSize(HANDLE file, std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// The file is grown to its new size first, so that a full disk is found
// before the old content is overwritten.
void WriteInPlace(HANDLE file, std::string_view mark, std::string_view body) {
  LARGE_INTEGER oldSize;
  if (!::GetFileSizeEx(file, &oldSize)) RaiseWriteError();
  const std::uint64_t newSize = mark.size() + body.size();
  if (newSize > static_cast<std::uint64_t>(oldSize.QuadPart) && !SetFileSize(file, newSize)) {
    RaiseWriteError();
  }
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) RaiseWriteError();
  if (!WriteAll(file, mark) || !WriteAll(file, body)) RaiseWriteError();
  if (!SetFileSize(file, newSize)) RaiseWriteError();
  if (!::FlushFileBuffers(file)) RaiseWriteError();
}

bool NoFileMayBeCreated(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

}  // namespace

void SaveFileContent(const UnicodeString& path, std::string_view mark, std::string_view body) {
  // The target must open for writing, unshared, before anything is made.
  Handle target(::CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.valid()) RaiseCreateError(path, static_cast<int>(::GetLastError()));
  if (::GetFileType(target.get()) != FILE_TYPE_DISK) {
    RaiseCreateError(path, u"Not a disk file");
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(target.get(), &info)) {
    RaiseCreateError(path, static_cast<int>(::GetLastError()));
  }
  // Further hard links must keep sharing the content, so they are written through.
  if (info.nNumberOfLinks > 1) return WriteInPlace(target.get(), mark, body);

  const UnicodeString resolved = FinalPath(target.get(), path);
  TemporaryFile temporary;
  if (!temporary.Create(resolved)) {
    const DWORD error = ::GetLastError();
    if (!NoFileMayBeCreated(error)) RaiseCreateError(path, static_cast<int>(error));
    return WriteInPlace(target.get(), mark, body);
  }
  ReplaceWithNewFile(path, target, info.dwFileAttributes, resolved, mark, body, temporary);
}
