// The system layer on POSIX systems (Linux).
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "descriptor_posix.h"
#include "os.h"
#include "sysutils.h"
#include "whole_file.h"

namespace os {
namespace {

// Filled by InitProcess; until then ParamStr finds no arguments and returns empty.
std::vector<std::string> g_arguments;

UnicodeString ModuleFileName(const char* name) {
  std::string path = name ? name : "";
  if (path.empty()) {  // the main program: its own file
    char buffer[4096];
    // readlink writes no terminating NUL, so only the returned length is used; on failure the path
    // stays empty and so does the name.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) path.assign(buffer, static_cast<std::size_t>(length));
  }
  // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole string.
  return HostToUnicode(path.substr(path.find_last_of('/') + 1));
}

}  // namespace

void InitProcess(int argc, char** argv) {
  g_arguments.assign(argv, argv + argc);
}

UnicodeString ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= g_arguments.size()) return {};
  return HostToUnicode(g_arguments[index]);
}

int LastError() { return errno; }

UnicodeString SystemErrorText(int code) { return HostToUnicode(std::strerror(code)); }

UnicodeString FullPathName(const UnicodeString& path) {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too small, so it doubles from 4096 to 8192 and
  // on; any other failure expands the path against the root.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ExpandPosixPath(u"/", path);
    buffer.resize(buffer.size() * 2);
  }
  return ExpandPosixPath(HostToUnicode(buffer.data()), path);
}

bool FileExists(const UnicodeString& path) {
  struct stat info;
  if (path.empty() || ::stat(UnicodeToHost(path).c_str(), &info) != 0) return false;
  // stat follows symbolic links, and anything that is not a directory counts, a FIFO or device as
  // well.
  return !S_ISDIR(info.st_mode);
}

unsigned AnsiCodePage() { return codepage::kWindows1252; }

// Only these two code pages exist here; 0 for any other makes TMBCSEncoding treat it as not
// byte-transparent.
unsigned CodePageMaxCharSize(unsigned codePage) {
  switch (codePage) {
    case codepage::kWindows1252: return 1;
    case codepage::kUtf8: return 4;
    default: return 0;
  }
}

std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes) {
  switch (codePage) {
    case codepage::kWindows1252: return codepage::Decode1252(bytes);
    case codepage::kUtf8: return codepage::DecodeUtf8Lenient(bytes);
    default: Raise(EEncodingError(u"No mapping for the code page on this system"));
  }
}

std::string EncodeCodePage(unsigned codePage, std::u16string_view text) {
  switch (codePage) {
    case codepage::kWindows1252: return codepage::Encode1252(text);
    case codepage::kUtf8: return codepage::EncodeUtf8(text);
    default: Raise(EEncodingError(u"No mapping for the code page on this system"));
  }
}

// Opened without blocking, so that a FIFO or device can be refused instead of
// waiting for a writer.
ByteBuffer ReadWholeFile(const UnicodeString& path) {
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs this process starts.
  const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  Descriptor file(::open(UnicodeToHost(path).c_str(), flags));
  if (file.get() < 0) RaiseOpenError(path, errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) RaiseOpenError(path, errno);
  // fstat on the open descriptor checks the very file that was opened, not whatever the path names
  // by now.
  if (!S_ISREG(info.st_mode)) RaiseOpenError(path, u"Not a regular file");
  const auto readSome = [&](char* into, std::size_t count) {
    for (;;) {
      const ssize_t got = ::read(file.get(), into, count);
      // A return of 0 is end of file; interrupted reads are retried, and whether the total matches
      // st_size is left to ReadWholeContent.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) RaiseReadError(path, SysErrorMessage(errno));
    }
  };
  return ReadWholeContent(path, static_cast<std::uint64_t>(info.st_size), readSome);
}

ModuleAddress LocateAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
    return {ModuleFileName(nullptr), 0};
  }
  // The main program has no name of its own in the loader's list.
  Dl_info self{};
  // The main program is recognised by sharing its load base with InitProcess, a function of this
  // program.
  const bool mainProgram = ::dladdr(reinterpret_cast<const void*>(&InitProcess), &self) != 0 &&
                           self.dli_fbase == info.dli_fbase;
  return {ModuleFileName(mainProgram ? nullptr : info.dli_fname),
          static_cast<std::uint64_t>(static_cast<const char*>(address) -
                                     static_cast<const char*>(info.dli_fbase))};
}

void ShowErrorReport(const UnicodeString& text) {
  const std::string bytes = UnicodeToHost(text);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop continues from done; a signal retries,
    // and an error or 0 ends the report silently.
    const ssize_t wrote = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

void InitializeApplicationServices() {}

}  // namespace os
