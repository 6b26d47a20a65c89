// Runs the shared table of content cases against the Linux program. Linux
// reads a file without a mark as Windows-1252, so every case applies.
#include <gtest/gtest.h>

#include <string>

#include "content_cases.h"
#include "harness.h"

namespace e2e {

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

namespace {

class ContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentTest, RewrittenToTheExpectedBytes) {
  const ContentCase& c = GetParam();
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, c.input);
  EXPECT_TRUE(IsQuietSuccess(RunTorvalek({file.string()})));
  EXPECT_TRUE(SameBytes(c.expected, ReadFile(file)));
  EXPECT_EQ(EntryNames(scratch.path()), std::vector<std::string>{"program.h"})
      << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, ContentTest, testing::ValuesIn(ContentCases()),
                         [](const testing::TestParamInfo<ContentCase>& c) { return c.param.name; });

// Several megabytes, so that the text is rewritten where it was read and the
// new file is written to the disk directly: the same exact bytes. Lines of two
// bytes grow by half, more than the room left before the text, so the rewrite
// moves to new memory part-way through.
struct LargeFile {
  std::string input, expected;
};

LargeFile LargeFileOf(std::size_t lines, bool shortLines) {
  const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n"};
  LargeFile file;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line = shortLines ? std::string(1, static_cast<char>('a' + i % 26))
                                  : "N" + std::to_string(i) + " L X+12.345 Y-6.789 R0 F1200";
    std::string replaced = line;
    if (!shortLines && i % 50 == 0) {
      line += " TOOL DEF 4 R0\xE4";
      replaced += " ;ZelkSelvomarindak Varurezuv\xE4";
    }
    file.input += line + (i + 1 == lines ? "" : kBreaks[i % 4]);
    file.expected += replaced + "\r\n";
  }
  return file;
}

std::string Utf8WithMark(std::string_view latin1) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const char c : latin1) bytes += c == '\xE4' ? std::string("\xC3\xA4") : std::string(1, c);
  return bytes;
}

std::string Utf16Le(std::string_view latin1) {
  std::string bytes = "\xFF\xFE";
  for (const char c : latin1) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(LargeFileTest, RewrittenToTheExpectedBytes) {
  for (const bool shortLines : {false, true}) {
    const LargeFile file = LargeFileOf(shortLines ? 1500000 : 100000, shortLines);
    const struct {
      const char* name;
      std::string input, expected;
    } forms[] = {
        {"no mark", file.input, file.expected},
        {"UTF-8 mark", Utf8WithMark(file.input), Utf8WithMark(file.expected)},
        {"UTF-16 LE", Utf16Le(file.input), Utf16Le(file.expected)},
    };
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(form.name) + (shortLines ? ", short lines" : ""));
      ScratchDirectory scratch;
      const fs::path path = scratch / "program.h";
      WriteFile(path, form.input);
      EXPECT_TRUE(IsQuietSuccess(RunTorvalek({path.string()})));
      const std::string output = ReadFile(path);
      EXPECT_EQ(output.size(), form.expected.size());
      EXPECT_TRUE(output == form.expected) << "the output differs";
    }
  }
}

}  // namespace
}  // namespace e2e
