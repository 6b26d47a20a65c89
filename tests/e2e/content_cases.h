// The content cases of the end-to-end suites: the bytes of an NC file before
// and after one run of the program. Plain bytes and nothing of any system, so
// that every runner (the Linux program here, the Windows program under Wine)
// drives the same table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

inline const std::string kSearchText = "TOOL DEF 4 R0";
inline const std::string kStampText = ";ZelkSelvomarindak Varurezuv";

// A file without a mark is read in the system's ANSI code page. Cases with a
// mark hold everywhere; unmarked ASCII cases hold for every ANSI code page but
// 65001 (where the rewrite adds EF BB BF); unmarked cases with other bytes
// hold only where the ANSI code page is Windows-1252, as on Linux.
enum class CodePage { kAny, kWindows1252 };

struct ContentCase {
  std::string name;  // an identifier, usable as a test name
  std::string input;
  std::string expected;
  CodePage codePage = CodePage::kAny;
};

// Bytes written as hex pairs, blanks between them ignored: Hex("FF FE 3B 00").
inline std::string Hex(std::string_view pairs) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    if (pairs[i] == ' ') continue;
    bytes.push_back(static_cast<char>(nibble(pairs[i]) * 16 + nibble(pairs[i + 1])));
    ++i;
  }
  return bytes;
}

inline std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

inline std::string Utf16Le(std::u16string_view text) { return "\xFF\xFE" + Utf16(text, false); }
inline std::string Utf16Be(std::u16string_view text) { return "\xFE\xFF" + Utf16(text, true); }

inline const std::vector<ContentCase>& ContentCases() {
  using namespace std::string_literals;
  const std::string& S = kSearchText;
  const std::string& T = kStampText;
  const std::u16string S16 = u"TOOL DEF 4 R0";
  const std::u16string T16 = u";ZelkSelvomarindak Varurezuv";
  const std::string utf8Mark = "\xEF\xBB\xBF";
  // Every byte but CR and LF, for the code page's round trip.
  std::string everyOtherByte;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') everyOtherByte.push_back(static_cast<char>(b));
  }
  const std::string umlauts1252 = "Gr\xFC\xDF" + "e \xC4\xD6\xDC\xE4\xF6\xFC \x80\x85\x89 "s;
  const auto k1252 = CodePage::kWindows1252;

  static const std::vector<ContentCase> cases = {
      // Line breaks: every line ends in CR LF, also without any occurrence.
      {"NoOccurrenceStillRewritten", "N10 G0 X0\nN20 G1 Y5", "N10 G0 X0\r\nN20 G1 Y5\r\n"},
      {"LoneLfBreaks", "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"LoneCrBreaks", "a\rb\rc\r", "a\r\nb\r\nc\r\n"},
      {"MixedBreaks", "a\r\nb\nc\rd\r\ne", "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"CrThenCrLfIsTwoBreaks", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"FinalBreakAddsNoEmptyLine", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"EmptyLinesInsideAndAtTheEndKept", "\n\na\n\n\nb\n\n", "\r\n\r\na\r\n\r\n\r\nb\r\n\r\n"},
      {"OneLfAlone", "\n", "\r\n"},
      {"OneCrAlone", "\r", "\r\n"},
      {"EmptyFileStaysEmpty", "", ""},

      // The replacement: case-sensitive, anywhere in a line, never across lines.
      {"OccurrenceReplaced", "N10 " + S + "\r\nN20 M30\r\n", "N10 " + T + "\r\nN20 M30\r\n"},
      {"OccurrenceAloneWithoutBreak", S, T + "\r\n"},
      {"TwoOccurrencesApart", S + " X " + S + "\n", T + " X " + T + "\r\n"},
      {"TwoOccurrencesAdjacent", S + S + "\n", T + T + "\r\n"},
      {"FollowedByDigitOne", S + "1\n", T + "1\r\n"},
      {"InsideAWord", "X" + S + "Y\n", "X" + T + "Y\r\n"},
      {"PartialMatchJustBefore", "TOOL DEF 4 " + S + "\n", "TOOL DEF 4 " + T + "\r\n"},
      {"OnEveryLineWithLoneBreaks", S + "\r" + S + "\n" + S, T + "\r\n" + T + "\r\n" + T + "\r\n"},
      {"LowerCaseUntouched", "tool def 4 r0\n", "tool def 4 r0\r\n"},
      {"MixedCaseUntouched", "Tool DEF 4 R0\n", "Tool DEF 4 R0\r\n"},
      {"LetterOForZeroUntouched", "TOOL DEF 4 RO\n", "TOOL DEF 4 RO\r\n"},
      {"TwoBlanksUntouched", "TOOL  DEF 4 R0\n", "TOOL  DEF 4 R0\r\n"},
      {"TabForBlankUntouched", "TOOL\tDEF 4 R0\n", "TOOL\tDEF 4 R0\r\n"},
      {"SplitOverTwoLinesUntouched", "TOOL DEF\n4 R0\n", "TOOL DEF\r\n4 R0\r\n"},
      {"SplitByLoneCrUntouched", "TOOL DEF 4\rR0", "TOOL DEF 4\r\nR0\r\n"},
      {"CutShortAtTheEndUntouched", "TOOL DEF 4 R", "TOOL DEF 4 R\r\n"},

      // NUL bytes are ordinary characters.
      {"NulBytesSurvive", "\0a\0b\n"s + S + "\0\n\0"s, "\0a\0b\r\n"s + T + "\0\r\n\0\r\n"s},

      // Marks: only a complete one at the start counts, and it is written back.
      {"Utf8MarkAlone", utf8Mark, utf8Mark},
      {"Utf16LeMarkAlone", "\xFF\xFE", "\xFF\xFE"},
      {"Utf16BeMarkAlone", "\xFE\xFF", "\xFE\xFF"},
      {"PartOfTheUtf8MarkIsAnsi", "\xEF\xBB", "\xEF\xBB\r\n", k1252},
      {"LoneFFIsAnsi", "\xFF", "\xFF\r\n", k1252},
      {"MarkNotAtTheStartIsAnsi", "x" + utf8Mark, "x" + utf8Mark + "\r\n", k1252},
      {"DoubleUtf8MarkKept", utf8Mark + utf8Mark + "a\nb", utf8Mark + utf8Mark + "a\r\nb\r\n"},

      // UTF-8 after the mark comes back byte for byte.
      {"Utf8MultiByteTextKept", utf8Mark + "Grüße ✓ 𝄞 " + S + "€\nÄ\rö",
       utf8Mark + "Grüße ✓ 𝄞 " + T + "€\r\nÄ\r\nö\r\n"},
      {"Utf8NulBytesSurvive", utf8Mark + "a\0b\r\0"s, utf8Mark + "a\0b\r\n\0\r\n"s},

      // UTF-16: the stamp takes 56 bytes; code units pass unchecked.
      {"Utf16LeStampBytes", Utf16Le(S16),
       Hex("FF FE 3B 00 5A 00 65 00 6C 00 6B 00 53 00 65 00 6C 00 76 00 6F 00 6D 00 61 00 72 00"
           "69 00 6E 00 64 00 61 00 6B 00 20 00 56 00 61 00 72 00 75 00 72 00 65 00 7A 00 75 00"
           "76 00 0D 00 0A 00")},
      {"Utf16BeStampBytes", Utf16Be(S16),
       Hex("FE FF 00 3B 00 5A 00 65 00 6C 00 6B 00 53 00 65 00 6C 00 76 00 6F 00 6D 00 61 00 72"
           "00 69 00 6E 00 64 00 61 00 6B 00 20 00 56 00 61 00 72 00 75 00 72 00 65 00 7A 00 75"
           "00 76 00 0D 00 0A")},
      {"Utf16LeLinesAndOccurrences", Utf16Le(u"N10 " + S16 + u"\nN20\rN30 " + S16 + S16),
       Utf16Le(u"N10 " + T16 + u"\r\nN20\r\nN30 " + T16 + T16 + u"\r\n")},
      {"Utf16LeSurrogatesAndFeffKept",
       Utf16Le(u"\U0001F600 \xD800 x \xDC00 \xDC00\xD800 \xFEFF" + S16 + u"\xD83D"),
       Utf16Le(u"\U0001F600 \xD800 x \xDC00 \xDC00\xD800 \xFEFF" + T16 + u"\xD83D\r\n")},
      {"Utf16BeSurrogatesAndFeffKept",
       Utf16Be(u"\U0001F600 \xD800 x \xDC00 \xDC00\xD800 \xFEFF" + S16 + u"\xD83D"),
       Utf16Be(u"\U0001F600 \xD800 x \xDC00 \xDC00\xD800 \xFEFF" + T16 + u"\xD83D\r\n")},
      {"Utf16LeSecondMarkIsText",
       Utf16Le(u"\xFEFF"
               u"a"),
       Utf16Le(u"\xFEFF"
               u"a\r\n")},
      // Code units whose bytes are those of CR and LF are no line breaks.
      {"Utf16LeCrLfBytesInsideCodeUnits", Utf16Le(u"a\x0A0D\x0D0A\x0D00\x0A00z"),
       Utf16Le(u"a\x0A0D\x0D0A\x0D00\x0A00z\r\n")},
      {"Utf16BeCrLfBytesInsideCodeUnits", Utf16Be(u"a\x0A0D\x0D0A\n\x0D00"),
       Utf16Be(u"a\x0A0D\x0D0A\r\n\x0D00\r\n")},
      // The search text's bytes one byte off are other code units, not the text.
      {"Utf16LeSearchBytesOffByOneUntouched", "\xFF\xFEX" + Utf16(S16, false) + "\0"s,
       "\xFF\xFEX" + Utf16(S16, false) + "\0\r\0\n\0"s},
      {"Utf16NulCodeUnitsSurvive", Utf16Le(std::u16string(u"a\0b\n\0", 5)),
       Utf16Le(std::u16string(u"a\0b\r\n\0\r\n", 8))},
      {"Utf16BeNulCodeUnitsSurvive", Utf16Be(std::u16string(u"\0\n", 2)),
       Utf16Be(std::u16string(u"\0\r\n", 3))},

      // Without a mark, on a Windows-1252 system: every byte comes back.
      {"Windows1252UmlautsKept", umlauts1252 + S + "\n", umlauts1252 + T + "\r\n", k1252},
      {"Windows1252UndefinedBytesKept", "\x81\x8D\x8F\x90\x9D\n", "\x81\x8D\x8F\x90\x9D\r\n",
       k1252},
      {"EveryByteButCrLfKept", everyOtherByte, everyOtherByte + "\r\n", k1252},
      {"Utf8WithoutMarkPassesThrough", "Grüße ✓ 𝄞 " + S + "\n", "Grüße ✓ 𝄞 " + T + "\r\n", k1252},
  };
  return cases;
}

}  // namespace e2e
