/*
 * Checks the encodings against fixed byte sequences: which mark GetBufferEncoding finds and its
 * length, the marks each encoding writes, UTF-16 in both byte orders, the refusal of bytes that
 * cannot be decoded exactly, when decoded text stays narrow and encodes back to its own bytes, and
 * the lenient system road for invalid UTF-8 of code page 65001. The FileRoundTrip fixture then
 * loads and saves a TStringList through a temporary file and checks the bytes written.
 */
#include "encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "classes.h"
#include "sysutils.h"

namespace {

// Each call makes a buffer with a single owner, so a UTF-16 Decode of non-native order may swap it
// in place.
std::shared_ptr<ByteBuffer> Bytes(std::string_view bytes) {
  return std::make_shared<ByteBuffer>(bytes);
}

TEST(GetBufferEncodingTest, OnlyACompleteMarkAtTheStartCounts) {
  const TEncoding* ansi = TEncoding::ANSI();
  const struct {
    const char* name;
    std::string_view bytes;
    const TEncoding* encoding;
    std::size_t markSize;
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBFx", TEncoding::UTF8(), 3},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", TEncoding::UTF8(), 3},
      {"UTF-16 LE mark", "\xFF\xFEx\0", TEncoding::Unicode(), 2},
      {"UTF-16 BE mark", "\xFE\xFF", TEncoding::BigEndianUnicode(), 2},
      {"part of the UTF-8 mark", "\xEF\xBB", ansi, 0},
      {"one byte FF", "\xFF", ansi, 0},
      {"empty", "", ansi, 0},
      {"mark not at the start", "x\xEF\xBB\xBF", ansi, 0},
      {"UTF-32 LE mark is UTF-16 LE then", std::string_view("\xFF\xFE\0\0", 4), TEncoding::Unicode(), 2},
  };
  for (const auto& c : cases) {
    // Preset to a value no case expects, so a 0 in the result shows the function wrote it.
    std::size_t markSize = 99;
    EXPECT_EQ(TEncoding::GetBufferEncoding(c.bytes, ansi, &markSize), c.encoding) << c.name;
    EXPECT_EQ(markSize, c.markSize) << c.name;
  }
}

TEST(EncodingTest, MarksOfEachEncoding) {
  EXPECT_EQ(TEncoding::UTF8()->GetPreamble(), "\xEF\xBB\xBF");
  EXPECT_EQ(TEncoding::Unicode()->GetPreamble(), "\xFF\xFE");
  EXPECT_EQ(TEncoding::BigEndianUnicode()->GetPreamble(), "\xFE\xFF");
  EXPECT_EQ(TMBCSEncoding(1252).GetPreamble(), "");
  EXPECT_EQ(TMBCSEncoding(65001).GetPreamble(), "\xEF\xBB\xBF");
  EXPECT_EQ(TMBCSEncoding(1200).GetPreamble(), "\xFF\xFE");
  EXPECT_EQ(TMBCSEncoding(1201).GetPreamble(), "\xFE\xFF");
}

// Surrogates, paired or not, and U+FEFF pass unchanged both ways.
TEST(EncodingTest, Utf16IsUncheckedInBothByteOrders) {
  // U+FEFF ; U+1F600 (a pair), an unpaired low surrogate, U+0000
  const std::u16string text(u"\uFEFF;\U0001F600\xDC00\0", 6);
  // Lengths are given because the literals hold NUL bytes. The leading FF FE and FE FF are the
  // text's own U+FEFF, not a mark added by GetBytes.
  const std::string le("\xFF\xFE;\0\x3D\xD8\x00\xDE\x00\xDC\0\0", 12);
  const std::string be("\xFE\xFF\0;\xD8\x3D\xDE\x00\xDC\x00\0\0", 12);
  EXPECT_EQ(TEncoding::Unicode()->GetBytes(text), le);
  EXPECT_EQ(TEncoding::BigEndianUnicode()->GetBytes(text), be);
  EXPECT_EQ(TEncoding::Unicode()->GetString(TEncoding::Unicode()->GetBytes(text)), text);
  // Offset 2 skips the added mark; be's own first unit then decodes back to U+FEFF as part of the
  // text.
  EXPECT_EQ(TEncoding::BigEndianUnicode()->Decode(Bytes("\xFE\xFF" + be), 2).WideView(), text);
  // The bytes match whether Encode returns a view into the wide storage or a converted copy.
  EXPECT_EQ(TEncoding::Unicode()->Encode(TextBuffer::Wide(text)).bytes, le);
  EXPECT_EQ(TEncoding::BigEndianUnicode()->Encode(TextBuffer::Wide(text)).bytes, be);
}

TEST(EncodingTest, RefusesWhatCannotBeDecodedExactly) {
  // UTF-8 ending in an unfinished sequence, then UTF-16 with three and with one byte after the
  // mark.
  EXPECT_THROW(TEncoding::UTF8()->Decode(Bytes("\xEF\xBB\xBF" "ok\xC3"), 3), EEncodingError);
  EXPECT_THROW(TEncoding::Unicode()->Decode(Bytes("\xFF\xFE" "abc"), 2), EEncodingError);
  EXPECT_THROW(TEncoding::BigEndianUnicode()->Decode(Bytes("\xFE\xFF" "a"), 2), EEncodingError);
}

TEST(EncodingTest, ByteTransparentEncodingsStayNarrowAndEncodeToTheirOwnBytes) {
  const TMBCSEncoding cp1252(1252), cp65001(65001);
  const auto ansiBytes = Bytes(std::string_view("M\xE4" "de\x81\x8D\x8F\x90\x9D\0", 11));
  const TextBuffer ansi = cp1252.Decode(ansiBytes, 0);
  ASSERT_TRUE(ansi.IsNarrow());
  // A narrow text of the same encoding object encodes to a view of its own bytes, equal to the
  // buffer it came from.
  EXPECT_EQ(cp1252.Encode(ansi).bytes, *ansiBytes);

  const TextBuffer utf8 = TEncoding::UTF8()->Decode(Bytes("\xEF\xBB\xBF" "\xC3\xA4"), 3);
  ASSERT_TRUE(utf8.IsNarrow());
  EXPECT_EQ(utf8.ToUnicode(), u"\u00E4");
  // Code page 65001 is not byte-transparent, so it stays narrow only through the valid-UTF-8 test
  // in TMBCSEncoding::Decode.
  EXPECT_TRUE(cp65001.Decode(Bytes("\xC3\xA4"), 0).IsNarrow());
}

// Without the strict check, invalid UTF-8 of code page 65001 takes the
// lenient road of the system conversion.
TEST(EncodingTest, CodePage65001DecodesInvalidBytesLeniently) {
  const TMBCSEncoding cp65001(65001);
  const TextBuffer text = cp65001.Decode(Bytes("a\xFF" "b"), 0);
  EXPECT_FALSE(text.IsNarrow());
  // The invalid byte becomes U+FFFD, and encoding writes that character's UTF-8 bytes, so the
  // original byte is not restored.
  EXPECT_EQ(text.WideView(), u"a\uFFFDb");
  EXPECT_EQ(cp65001.Encode(text).bytes, "a\xEF\xBF\xBD" "b");
}

class FileRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name carries the run's random seed and the test's name, so tests and runs use different
    // files.
    path_ = std::filesystem::temp_directory_path() /
            ("torvalek-encoding-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { std::filesystem::remove(path_); }
  void Write(std::string_view bytes) {
    // The stream is a temporary, so it is closed and flushed when the statement ends and Read sees
    // the bytes.
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  UnicodeString Path() const { return HostToUnicode(path_.string()); }
  std::filesystem::path path_;
};

// Where the ANSI code page is UTF-8 itself, the rewrite adds the UTF-8 mark.
TEST_F(FileRoundTrip, AnsiCodePage65001GainsTheUtf8Mark) {
  const TMBCSEncoding cp65001(65001);
  for (std::string_view input : {std::string_view(""), std::string_view("a\nM\xC3\xA4" "de")}) {
    Write(input);
    TStringList list;
    list.DefaultEncoding = &cp65001;
    list.LoadFromFile(Path());
    list.SaveToFile(Path());
    // The mark is added even to an empty file, each line ends in CR LF, and the last line gains
    // one.
    EXPECT_EQ(Read(), input.empty() ? "\xEF\xBB\xBF" : "\xEF\xBB\xBF" "a\r\nM\xC3\xA4" "de\r\n");
  }
}

TEST_F(FileRoundTrip, ListRemembersTheEncodingItFound) {
  Write(std::string_view("\xFE\xFF\0a\0\n", 6));
  TStringList list;
  list.LoadFromFile(Path());
  EXPECT_EQ(list.Encoding(), TEncoding::BigEndianUnicode());
  EXPECT_EQ(list.Get(0), u"a");
  list.SaveToFile(Path());
  // The save keeps the found encoding and its mark, writing the line break as CR LF in big-endian
  // units.
  EXPECT_EQ(Read(), std::string("\xFE\xFF\0a\0\r\0\n", 8));
}

}  // namespace
