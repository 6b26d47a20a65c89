/*
 * Raises the run-time library's errors and forms their messages, normalises POSIX paths by text
 * alone, and builds and shows the report of an uncaught error. Raise records the caller's return
 * address. ShowException turns that address into a module and offset through os::LocateAddress and
 * passes ExceptionErrorMessage's text to os::ShowErrorReport. The file-error raisers take either a
 * system error code, turned into trimmed text by SysErrorMessage, or a ready reason, and they
 * expand the file name to a full path before formatting.
 */
#include "sysutils.h"

#include <cstdio>
#include <vector>

#include "os.h"

namespace {

// The report is cut to this many UTF-16 units.
constexpr std::size_t kReportLimit = 1024;

// Widens one byte to one unit, which is enough for the class names and hex digits given here.
UnicodeString Ascii(std::string_view text) { return UnicodeString(text.begin(), text.end()); }

}  // namespace

void RaiseOutOfMemory() {
  // Raised after a large allocation failed; the small ones made here still
  // succeed, and the exception object itself has the run-time's reserve.
  EOutOfMemory error(u"Out of memory");
  error.SetRaiseAddress(__builtin_extract_return_addr(__builtin_return_address(0)));
  throw error;
}

// Fills the first two "%s" with the file name and then the reason; any later "%s", a lone trailing
// '%' and all other bytes are copied as they are. For example "Cannot create file \"%s\". %s" with
// "/a/b.h" and "Permission denied" gives "Cannot create file \"/a/b.h\". Permission denied".
UnicodeString FormatFileMessage(std::string_view format, const UnicodeString& fileName,
                                const UnicodeString& reason) {
  UnicodeString message;
  const UnicodeString* arguments[] = {&fileName, &reason};
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 2) {
      message += *arguments[next++];
      ++i;
    } else {
      // Going through unsigned char keeps bytes at 0x80 and above from turning negative, so they
      // map to U+0080 through U+00FF.
      message.push_back(static_cast<unsigned char>(format[i]));
    }
  }
  return message;
}

// The error code is taken before the full path is formed, which may itself
// make system calls.
void RaiseOpenError(const UnicodeString& fileName, int systemError) {
  RaiseOpenError(fileName, SysErrorMessage(systemError));
}

void RaiseOpenError(const UnicodeString& fileName, const UnicodeString& reason) {
  // The message shows the full path, not the name as given.
  Raise(EFOpenError(
      FormatFileMessage("Cannot open file \"%s\". %s", ExpandFileName(fileName), reason)));
}

void RaiseCreateError(const UnicodeString& fileName, int systemError) {
  RaiseCreateError(fileName, SysErrorMessage(systemError));
}

void RaiseCreateError(const UnicodeString& fileName, const UnicodeString& reason) {
  Raise(EFCreateError(
      FormatFileMessage("Cannot create file \"%s\". %s", ExpandFileName(fileName), reason)));
}

void RaiseReadError(const UnicodeString& fileName, const UnicodeString& reason) {
  Raise(EReadError(
      FormatFileMessage("Cannot read file \"%s\". %s", ExpandFileName(fileName), reason)));
}

// A write error carries a fixed text and no file name.
void RaiseWriteError() { Raise(EWriteError(u"Stream write error")); }

// Drops units from the end while the last one is at most 0x20 or a period. For example "Access is
// denied.\r\n" becomes "Access is denied", and " ..\r\n" becomes empty.
UnicodeString TrimSystemMessage(UnicodeString text) {
  while (!text.empty() && (text.back() <= 0x20 || text.back() == u'.')) text.pop_back();
  return text;
}

UnicodeString SysErrorMessage(int code) { return TrimSystemMessage(os::SystemErrorText(code)); }

// An empty path stays empty. A relative path is prefixed with the current directory and a slash,
// the result is split at each '/', and the parts are rejoined with a leading '/'. For example
// "/home/op" with "./sub/../a.h" keeps home, op and a.h, giving "/home/op/a.h".
UnicodeString ExpandPosixPath(std::u16string_view currentDirectory, std::u16string_view path) {
  if (path.empty()) return {};
  UnicodeString joined = path.front() == u'/' ? UnicodeString(path)
                                              : UnicodeString(currentDirectory) + u"/" +
                                                    UnicodeString(path);
  std::vector<std::u16string_view> parts;
  std::u16string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find(u'/');
    const std::u16string_view part = rest.substr(0, slash);
    rest = slash == rest.npos ? std::u16string_view() : rest.substr(slash + 1);
    // Empty parts come from the leading slash, repeated slashes and a trailing slash.
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // ".." at the root is simply dropped, so "../../../a.h" from "/home/op" gives "/a.h".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  UnicodeString full;
  for (const auto& part : parts) full += u"/" + UnicodeString(part);
  // With no parts left the result is the root "/". A path ending in '/' keeps one trailing slash,
  // for example "dir/" gives "/home/op/dir/".
  if (full.empty() || path.back() == u'/') full += u"/";
  return full;
}

UnicodeString ExpandFileName(const UnicodeString& fileName) { return os::FullPathName(fileName); }

bool FileExists(const UnicodeString& fileName) { return os::FileExists(fileName); }

UnicodeString ExceptionErrorMessage(std::string_view className, const UnicodeString& moduleName,
                                    std::uint64_t offsetInModule, const UnicodeString& message) {
  char address[24];
  // The offset is written as at least 8 uppercase hex digits, for example 0x1A2F0 as "0001A2F0";
  // the 24-byte buffer holds any 64-bit value.
  std::snprintf(address, sizeof address, "%08llX",
                static_cast<unsigned long long>(offsetInModule));
  UnicodeString report = u"Exception " + Ascii(className) + u" in module " + moduleName + u" at " +
                         Ascii(address) + u".\r\n" + message;
  // A period is added unless the message already ends with one. An empty message gets none and
  // leaves an empty line.
  if (!message.empty() && message.back() != u'.') report += u".";
  report += u"\r\n";
  // The cut can drop the closing period and CR LF.
  if (report.size() > kReportLimit) report.resize(kReportLimit);
  return report;
}

void ShowException(const Exception& error) {
  const os::ModuleAddress where = os::LocateAddress(error.RaiseAddress());
  os::ShowErrorReport(
      ExceptionErrorMessage(error.ClassName(), where.moduleName, where.offset, error.Message()));
}
