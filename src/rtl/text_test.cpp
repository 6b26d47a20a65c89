#include "text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// A text whose bytes are its own, with a page of room before them, is joined
// and replaced where it lies; where the result would catch up with the bytes
// still to be read, the rest is made in new storage. Either way the result is
// that of the general road, narrow or wide.
TEST(LinesTest, RewriteInPlaceGivesTheSameTextAsAnew) {
  const std::string search = "TOOL DEF 4 R0", stamp = ";ZelkSelvomarindak Varurezuv";
  const std::size_t page = ByteBuffer::kPageSize;
  const struct {
    const char* name;
    std::string text;
    bool inPlace;
  } cases[] = {
      {"grows within the room", "N1 TOOL DEF 4 R0\nN2\rN3\r\n", true},
      {"no break at the end", "a\nb", true},
      {"breaks already CR LF", "a\r\nb\r\n", true},
      {"empty", "", true},
      {"catches up part-way", std::string(page + 100, '\n'), false},
      {"catches up at the added break", std::string(page - 1, '\n') + "x", false},
      {"catches up at the added break after a match, nothing left",
       std::string(page - 15, '\n') + search, false},
      {"catches up at a match", std::string(page - 3, '\n') + search + "\n", false},
  };
  const std::u16string wideSearch(search.begin(), search.end());
  const std::u16string wideStamp(stamp.begin(), stamp.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string wide(c.text.begin(), c.text.end());
    const std::u16string expected(
        JoinedLinesReplaced(JoinedLines(TextBuffer::Wide(wide)), wideSearch, wideStamp).WideView());

    auto bytes = std::make_shared<ByteBuffer>(page, c.text.size());
    if (!c.text.empty()) std::memcpy(bytes->data(), c.text.data(), c.text.size());
    const void* storage = bytes.get();
    const TextBuffer narrow = JoinedLinesReplaced(
        JoinedLines(TextBuffer::Narrow(std::move(bytes), 0, TEncoding::UTF8())), search, stamp);
    EXPECT_EQ(narrow.NarrowView(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(narrow.Storage().get() == storage, c.inPlace);
    // The result keeps the text's place relative to a page boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(narrow.NarrowView().data()) % page, 0u);

    // The same as UTF-16 units, after a two-byte mark; half a page of units
    // makes as much room as a page of bytes did.
    auto units = std::make_shared<ByteBuffer>(page, 2 + 2 * wide.size());
    if (!wide.empty()) std::memcpy(units->data() + 2, wide.data(), 2 * wide.size());
    const TextBuffer wideText = JoinedLinesReplaced(
        JoinedLines(TextBuffer::Wide(std::move(units), 2)), wideSearch, wideStamp);
    EXPECT_EQ(wideText.WideView(), expected);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wideText.WideView().data()) % page, 2u);
  }
}

// Bytes that another text still shares are never written over.
TEST(LinesTest, SharedBytesAreLeftAsTheyAre) {
  auto bytes = std::make_shared<ByteBuffer>(ByteBuffer::kPageSize, 4);
  std::memcpy(bytes->data(), "a\nb\n", 4);
  const TextBuffer original = TextBuffer::Narrow(std::move(bytes), 0, TEncoding::UTF8());
  const TextBuffer joined = JoinedLines(original);
  EXPECT_EQ(joined.NarrowView(), "a\r\nb\r\n");
  EXPECT_EQ(original.NarrowView(), "a\nb\n");
}
