/*
 * Tests the code-page functions and the host-string round trip. It checks the strict prefix length
 * on well-formed and ill-formed UTF-8, one U+FFFD per maximal subpart in the lenient decoder, the
 * UTF-8 round trip, Windows-1252 over all 256 bytes, and that HostToUnicode followed by
 * UnicodeToHost gives the bytes back.
 */
#include "codepage.h"

#include <gtest/gtest.h>

#include "ustring.h"

namespace {

using namespace codepage;

TEST(Utf8Test, ValidPrefixStopsAtTheFirstIllFormedSequence) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::size_t valid;
  } cases[] = {
      {"ascii", "TOOL DEF 4 R0", 13},
      {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 9},
      {"long ascii run then umlaut", "0123456789abcdef\xC3\xBC", 18},
      {"overlong two-byte form", "a\xC0\xAF", 1},
      {"overlong three-byte form", "ab\xE0\x80\xAF", 2},
      {"encoded surrogate", "\xED\xA0\x80", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lone continuation byte", "x\x80", 1},
      {"truncated sequence at the end", "xy\xE2\x82", 2},
      {"Windows-1252 umlaut", "M\xE4" "de", 1},
      {"byte FF", "\xFF", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8Prefix(c.bytes), c.valid) << c.name;
}

TEST(Utf8Test, LenientDecodeReplacesEachMaximalSubpart) {
  // E2 82 is a cut-short three-byte sequence and is replaced once; FF alone is replaced once; the
  // four-byte emoji decodes to a surrogate pair.
  EXPECT_EQ(DecodeUtf8Lenient("a\xE2\x82z\xFF\xF0\x9F\x98\x80"), u"a\uFFFDz\uFFFD\U0001F600");
  // The encoded surrogate fails at its second byte, so each of its three bytes becomes its own
  // U+FFFD.
  EXPECT_EQ(DecodeUtf8Lenient("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(Utf8Test, EncodeRoundTripsAndReplacesUnpairedSurrogates) {
  const std::u16string text = u"A\u00E4\u20AC\U0001F600";
  EXPECT_EQ(DecodeUtf8Lenient(EncodeUtf8(text)), text);
  EXPECT_EQ(EncodeUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Windows1252Test, EveryByteRoundTrips) {
  std::string every(256, '\0');
  for (int b = 0; b < 256; ++b) every[b] = static_cast<char>(b);
  const std::u16string text = Decode1252(every);
  EXPECT_EQ(text[0x80], u'\u20AC');
  EXPECT_EQ(text[0xE4], u'\u00E4');
  // The undefined bytes decode to the control code of the same number, which is what lets the
  // re-encoding below give back all 256 bytes.
  for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(text[undefined], undefined);
  EXPECT_EQ(Encode1252(text), every);
}

TEST(Windows1252Test, UnmappableCharacterBecomesOneQuestionMark) {
  // U+0100 and the pair for U+1F600 each become one '?'.
  EXPECT_EQ(Encode1252(u"a\u0100\U0001F600b"), "a??b");
}

TEST(HostStringTest, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  for (std::string_view bytes :
       {std::string_view("plain/path.h"), std::string_view("/tmp/M\xE4" "de.h"),
        std::string_view("\xF0\x90\x82\x80/\xC3\xBC"), std::string_view("\xED\xB2\x80\x80")}) {
    EXPECT_EQ(UnicodeToHost(HostToUnicode(bytes)), bytes);
  }
  // Well-formed UTF-8 is read as UTF-8, so C3 BC gives a single U+00FC.
  EXPECT_EQ(HostToUnicode("\xC3\xBC"), u"\u00FC");
}

}  // namespace
