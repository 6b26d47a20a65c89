/*
 * Checks AnsiReplaceStr on plain views and on text buffers. A table of cases with one fixed search
 * text and one stamp shows exact, case-sensitive, left-to-right replacement, and the same table on
 * narrow buffers must give the same bytes. Further tests cover the stamp not being rescanned, an
 * empty search text and widening for a non-ASCII pattern. They also cover storage being shared
 * when nothing matches, and joining with replacing in one pass giving what joining and then
 * replacing gives.
 */
#include "strutils.h"

#include <gtest/gtest.h>

#include "encoding.h"

namespace {

// The search text is all ASCII with no line break, so narrow buffers take the byte path.
constexpr std::u16string_view kSearch = u"TOOL DEF 4 R0";
// The stamp is ASCII as well and longer than the search text, so every match makes the result
// grow.
constexpr std::u16string_view kStamp = u";ZelkSelvomarindak Varurezuv";

struct ReplaceCase {
  const char* name;
  std::u16string_view text;
  std::u16string_view expected;
};

// Only an exact unit-for-unit occurrence is replaced: case changes, the letter O, extra blanks,
// tabs and a line split all stay. In the overlap case the candidate at 0 fails at index 11 ('T'
// against 'R'), and the match found there is the one replaced.
const ReplaceCase kCases[] = {
    {"no occurrence", u"L X+1 R0 F100", u"L X+1 R0 F100"},
    {"whole line", u"TOOL DEF 4 R0", u";ZelkSelvomarindak Varurezuv"},
    {"inside a longer word, followed by 1", u"xTOOL DEF 4 R01",
     u"x;ZelkSelvomarindak Varurezuv1"},
    {"two apart on one line", u"TOOL DEF 4 R0 / TOOL DEF 4 R0",
     u";ZelkSelvomarindak Varurezuv / ;ZelkSelvomarindak Varurezuv"},
    {"two adjacent", u"TOOL DEF 4 R0TOOL DEF 4 R0",
     u";ZelkSelvomarindak Varurezuv;ZelkSelvomarindak Varurezuv"},
    {"overlap is taken left to right", u"TOOL DEF 4 TOOL DEF 4 R0",
     u"TOOL DEF 4 ;ZelkSelvomarindak Varurezuv"},
    {"lower and mixed case", u"tool def 4 r0 Tool Def 4 R0", u"tool def 4 r0 Tool Def 4 R0"},
    {"letter O for the digit 0", u"TOOL DEF 4 RO", u"TOOL DEF 4 RO"},
    {"two blanks", u"TOOL  DEF 4 R0", u"TOOL  DEF 4 R0"},
    {"tab for a blank", u"TOOL\tDEF 4 R0", u"TOOL\tDEF 4 R0"},
    {"split over two lines", u"TOOL DEF\r\n4 R0\r\n", u"TOOL DEF\r\n4 R0\r\n"},
    {"zero digits O", u"T00L DEF 4 R0", u"T00L DEF 4 R0"},
    {"empty", u"", u""},
};

TEST(AnsiReplaceStrTest, ReplacesEveryOccurrenceExactly) {
  for (const auto& c : kCases) {
    // The case name is printed with any failure.
    EXPECT_EQ(AnsiReplaceStr(c.text, kSearch, kStamp), c.expected) << c.name;
  }
}

TEST(AnsiReplaceStrTest, NarrowTextGivesTheSameBytes) {
  for (const auto& c : kCases) {
    // Each ASCII unit becomes its own byte, so the expected bytes are the expected units narrowed
    // the same way.
    const TextBuffer narrow =
        TextBuffer::Narrow(std::string(c.text.begin(), c.text.end()), TEncoding::UTF8());
    const TextBuffer replaced = AnsiReplaceStr(narrow, kSearch, kStamp);
    // ASCII patterns on a narrow text must not widen it.
    ASSERT_TRUE(replaced.IsNarrow()) << c.name;
    EXPECT_EQ(replaced.NarrowView(), std::string(c.expected.begin(), c.expected.end())) << c.name;
  }
}

TEST(AnsiReplaceStrTest, NeverRescansTheStamp) {
  // Each of the 3 'a's becomes "aa", giving 6 units, because the inserted units are never searched
  // again; an empty search text changes nothing.
  EXPECT_EQ(AnsiReplaceStr(u"aaa", u"a", u"aa"), u"aaaaaa");
  EXPECT_EQ(AnsiReplaceStr(u"abc", u"", u"x"), u"abc");
}

TEST(AnsiReplaceStrTest, NonAsciiPatternOnNarrowTextWidensIt) {
  // The two bytes are the UTF-8 form of U+00E4, the pattern being non-ASCII, so the text is
  // decoded and the result is wide; ToUnicode compares it either way.
  const TextBuffer narrow = TextBuffer::Narrow(std::string("M\xC3\xA4" "de"), TEncoding::UTF8());
  const TextBuffer replaced = AnsiReplaceStr(narrow, u"\u00E4", u"ae");
  EXPECT_EQ(replaced.ToUnicode(), u"Maede");
}

TEST(AnsiReplaceStrTest, TextWithoutMatchSharesItsStorage) {
  const TextBuffer text = TextBuffer::Narrow(std::string("N10 L X+1\r\n"), TEncoding::UTF8());
  // The same storage pointer proves that no copy was made.
  EXPECT_EQ(AnsiReplaceStr(text, kSearch, kStamp).Storage(), text.Storage());
}

}  // namespace

namespace {

// Lines still to be joined take the one-pass road; it must give what joining
// first and replacing afterwards gives.
const std::u16string_view kUnjoinedTexts[] = {
    u"TOOL DEF 4 R0",
    u"N10 TOOL DEF 4 R0\nN20 L\rTOOL DEF 4 R0TOOL DEF 4 R0\r\n\n\r",
    u"\n\nTOOL DEF 4 R0\r\rx TOOL DEF 4 R01",
    u"TOOL DEF\n4 R0 / TOOL DEF 4 TOOL DEF 4 R0",
    u"no match\nat all",
    u"",
};

// The expected value comes from joining first (WideView forces the join) and replacing afterwards.
// The texts mix lone CR, lone LF, CR LF, trailing breaks, a match split by a break and an empty
// text.
TEST(AnsiReplaceStrTest, JoinsAndReplacesInOnePassAsInTwo) {
  for (const auto text : kUnjoinedTexts) {
    const std::u16string expected =
        AnsiReplaceStr(JoinedLines(TextBuffer::Wide(std::u16string(text))).WideView(), kSearch,
                       kStamp);
    const TextBuffer wide = AnsiReplaceStr(JoinedLines(TextBuffer::Wide(std::u16string(text))),
                                           kSearch, kStamp);
    EXPECT_EQ(wide.WideView(), expected);
    const TextBuffer narrow = AnsiReplaceStr(
        JoinedLines(TextBuffer::Narrow(std::string(text.begin(), text.end()), TEncoding::UTF8())),
        kSearch, kStamp);
    // Everything is ASCII, so the narrow result must equal the expected units byte for byte.
    EXPECT_EQ(narrow.NarrowView(), std::string(expected.begin(), expected.end()));
  }
}

}  // namespace
