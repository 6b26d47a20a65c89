// Fuzzes the command-line rule (GetParamStr) against a model written
// differently: one state machine that splits the whole line at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/cmdline.h"

namespace {

// A code unit of 0x01 to 0x20 splits arguments, as in GetParamStr; 0x00 is not a separator,
// because both sides cut the line at the first NUL instead.
constexpr char16_t kQuote = u'"';
// Only indices 0 to 12 are compared, so a line with more arguments is checked on its first
// thirteen alone.
constexpr int kMaxIndex = 12;

bool IsSeparator(char16_t c) { return c >= 0x01 && c <= 0x20; }

// Most bytes stand for themselves, so that quotes, blanks and controls are
// common; a byte from F0 up takes the next two bytes as one code unit.
std::u16string CommandLine(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte below F0 stands for itself, and so does a byte from F0 up with fewer than two bytes
    // after it; otherwise the next two bytes form one unit, low byte first, so F0 41 42 gives
    // U+4241.
    if (data[i] < 0xF0 || i + 2 >= size) {
      line.push_back(data[i]);
    } else {
      line.push_back(static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8)));
      i += 2;
    }
  }
  return line;
}

struct ModelArgument {
  std::u16string text;
  bool hasQuotedPart = false;
};

std::vector<ModelArgument> SplitAll(std::u16string_view line) {
  // The model cuts the line at the first NUL too, so arguments after it never appear.
  line = line.substr(0, line.find(u'\0'));
  enum class State { Gap, Plain, Quoted } state = State::Gap;
  std::vector<ModelArgument> arguments;
  ModelArgument current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    switch (state) {
      case State::Gap:
        if (IsSeparator(c)) break;
        // In a gap, a "" pair is skipped whole; a single quote starts a quoted stretch even when
        // nothing follows it.
        if (c == kQuote && i + 1 < line.size() && line[i + 1] == kQuote) {
          ++i;  // a pair standing alone is no argument
        } else if (c == kQuote) {
          state = State::Quoted;
          current.hasQuotedPart = true;
        } else {
          current.text.push_back(c);
          state = State::Plain;
        }
        break;
      case State::Plain:
        if (IsSeparator(c)) {
          arguments.push_back(current);
          current = {};
          state = State::Gap;
        } else if (c == kQuote) {
          state = State::Quoted;
          current.hasQuotedPart = true;
        } else {
          current.text.push_back(c);
        }
        break;
      case State::Quoted:
        if (c == kQuote) {
          state = State::Plain;
        } else {
          current.text.push_back(c);
        }
        break;
    }
  }
  // A final argument is kept only when it has text, so a lone quote at the end adds none.
  if (!current.text.empty()) arguments.push_back(current);
  return arguments;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string line = CommandLine(data, size);
  const std::vector<ModelArgument> model = SplitAll(line);
  // No argument can be longer than the line up to its first NUL, since every argument is taken
  // from that part.
  const std::size_t lineLength = line.substr(0, line.find(u'\0')).size();

  Check(GetParamStr(line, -1).empty());
  bool previousEmpty = false;
  for (int index = 0; index <= kMaxIndex; ++index) {
    const UnicodeString argument = GetParamStr(line, index);
    Check(argument.find(kQuote) == argument.npos);
    Check(argument.size() <= lineLength);
    // Once an index gives an empty argument, every later one must be empty as well, because
    // GetParamStr stops at the first empty argument.
    Check(!previousEmpty || argument.empty());
    previousEmpty = argument.empty();

    const bool inModel = static_cast<std::size_t>(index) < model.size();
    Check(argument == (inModel ? model[index].text : UnicodeString()));
    for (const char16_t c : argument) {
      // A separator may appear inside an argument only when the model saw a quote in it.
      Check(!IsSeparator(c) || model[index].hasQuotedPart);
    }
  }
  return 0;
}
