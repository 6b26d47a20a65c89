/*
 * Splits a Windows command line one argument at a time. GetParamStr calls NextArgument index + 1
 * times on a view that each call shortens. For prog.exe "" a.h, the first call gives prog.exe, and
 * the second skips the blank and the lone pair and gives a.h.
 */
#include "cmdline.h"

#include "os.h"

namespace {

constexpr char16_t kQuote = u'"';

bool IsSeparator(char16_t c) { return c >= 0x01 && c <= 0x20; }

// Reads one argument from `rest`, leaving `rest` behind it.
UnicodeString NextArgument(std::u16string_view& rest) {
  for (;;) {  // blanks, control characters and lone "" pairs come before it
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (rest.size() >= 2 && rest[0] == kQuote && rest[1] == kQuote) {
      rest.remove_prefix(2);
    } else {
      break;
    }
  }
  UnicodeString argument;
  bool quoted = false;
  // A NUL ends reading even inside a quoted stretch.
  while (!rest.empty() && rest.front() != u'\0') {
    const char16_t c = rest.front();
    if (!quoted && IsSeparator(c)) break;
    rest.remove_prefix(1);
    if (c == kQuote) {
      // Each quote toggles the state, so a"" b inside an argument gives ab.
      quoted = !quoted;
    } else {
      argument.push_back(c);
    }
  }
  return argument;
}

}  // namespace

UnicodeString GetParamStr(std::u16string_view commandLine, int index) {
  if (index < 0) return {};
  const std::size_t end = commandLine.find(u'\0');
  std::u16string_view rest = commandLine.substr(0, end);
  UnicodeString argument;
  for (int i = 0; i <= index; ++i) {
    argument = NextArgument(rest);
    // An empty argument means the line has run out, so every later index is empty too.
    if (argument.empty()) return {};
  }
  return argument;
}

UnicodeString ParamStr(int index) { return os::ParamStr(index); }
