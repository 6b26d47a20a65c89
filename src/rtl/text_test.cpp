#include "text.h"

#include <gtest/gtest.h>

#include <vector>

#include "classes.h"
#include "encoding.h"

namespace {

struct SplitCase {
  const char* name;
  std::u16string_view text;
  std::vector<std::u16string> lines;
};

const SplitCase kSplitCases[] = {
    {"empty text adds no line", u"", {}},
    {"one break alone is one empty line", u"\r\n", {u""}},
    {"lone LF alone", u"\n", {u""}},
    {"final break adds no empty line", u"a\r\nb\r\n", {u"a", u"b"}},
    {"last line without a break", u"a\nb", {u"a", u"b"}},
    {"CR LF, lone CR and lone LF are one break each", u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
    {"LF CR is two breaks", u"a\n\rb", {u"a", u"", u"b"}},
    {"empty lines inside and at the end", u"a\n\n\nb\n\n", {u"a", u"", u"", u"b", u""}},
    {"CR CR LF", u"a\r\r\nb", {u"a", u"", u"b"}},
    {"NUL is an ordinary character", std::u16string_view(u"a\0b\nc\0", 6),
     {std::u16string(u"a\0b", 3), std::u16string(u"c\0", 2)}},
};

std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const auto& line : lines) text += line + u"\r\n";
  return text;
}

std::string Narrow(std::u16string_view ascii) { return std::string(ascii.begin(), ascii.end()); }

TEST(LinesTest, SplitAndJoinWideText) {
  for (const auto& c : kSplitCases) {
    TStringList list;
    list.SetTextStr(UnicodeString(c.text));
    ASSERT_EQ(list.Count(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(list.Get(i), c.lines[i]) << c.name;
    EXPECT_EQ(list.GetTextStr().WideView(), Joined(c.lines)) << c.name;
  }
}

// The narrow form must give the same lines, byte for byte.
TEST(LinesTest, SplitAndJoinNarrowTextGivesTheSameLines) {
  for (const auto& c : kSplitCases) {
    const TextBuffer joined =
        JoinedLines(TextBuffer::Narrow(Narrow(c.text), TEncoding::UTF8()));
    ASSERT_TRUE(joined.IsNarrow()) << c.name;
    EXPECT_EQ(joined.NarrowView(), Narrow(Joined(c.lines))) << c.name;
    EXPECT_EQ(LineCount(joined), c.lines.size()) << c.name;
  }
}

TEST(LinesTest, TextAlreadyJoinedKeepsItsStorage) {
  const TextBuffer text = TextBuffer::Narrow(std::string("a\r\n\r\nb\r\n"), TEncoding::UTF8());
  EXPECT_EQ(JoinedLines(text).Storage(), text.Storage());
  const TextBuffer wide = TextBuffer::Wide(u"x\r\n");
  EXPECT_EQ(JoinedLines(wide).Storage(), wide.Storage());
}

}  // namespace
