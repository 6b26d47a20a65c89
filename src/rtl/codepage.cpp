/*
 * Converts between UTF-8, UTF-16 and Windows-1252 on in-memory strings. DecodeOne checks a single
 * UTF-8 sequence for both the strict prefix scan and the lenient decoder. NextCodePoint pairs
 * UTF-16 surrogates for both encoders. k1252High maps bytes 80 to 9F in both directions, and every
 * other byte maps to the code point of the same number. No function keeps state between calls.
 */
#include "codepage.h"

#include <cstdint>
#include <cstring>

namespace codepage {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence at text[0..], or 0 when it is ill-formed,
// with *code set to its code point. On failure *subpart is the length of the
// maximal subpart that is to be replaced by one U+FFFD (at least 1).
std::size_t DecodeOne(const unsigned char* text, std::size_t available, char32_t* code,
                      std::size_t* subpart) {
  const unsigned char lead = text[0];
  *subpart = 1;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length;
  // Only the second byte gets the narrowed range; later bytes need only be continuation bytes.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // C0, C1, F5 to FF and bare continuation bytes never start a sequence, so each is a subpart of
    // one.
    return 0;
  }
  // The mask keeps the lead's payload bits. For E2 82 AC, the lead gives 0x2, then (0x2 << 6) |
  // 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    // A sequence cut short by the end fails, and its subpart counts the bytes accepted so far.
    if (i >= available) return 0;
    const unsigned char byte = text[i];
    // For ED A0 80, the byte A0 is above 9F and fails at i = 1 with subpart 1, so each of the
    // three bytes is replaced on its own.
    if (i == 1 ? (byte < low || byte > high) : !IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
    *subpart = i + 1;
  }
  *code = value;
  return length;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    // For U+1F600, subtracting 0x10000 leaves 0xF600, which gives D800 + 3D = D83D and DC00 + 200
    // = DE00.
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // NextCodePoint never yields more than U+10FFFF, so four bytes are always enough.
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Reads one code point from UTF-16, pairing surrogates; an unpaired surrogate
// gives U+FFFD. Advances *i.
char32_t NextCodePoint(std::u16string_view text, std::size_t* i) {
  const char16_t unit = text[(*i)++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // A high surrogate counts only with a low one right after it. A lone low surrogate, or a high
  // one at the end, becomes U+FFFD and uses one unit.
  if (unit <= 0xDBFF && *i < text.size() && text[*i] >= 0xDC00 && text[*i] <= 0xDFFF) {
    const char16_t low = text[(*i)++];
    return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00);
  }
  return kReplacement;
}

// Windows-1252 bytes 80..9F; the undefined ones are their own control codes.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Encode1252Char(char32_t code) {
  // The loop finds the undefined bytes through their own control codes in the table, such as
  // U+0081 to 81. A code point from 80 to 9F that is not in the table, such as U+0080, gives -1.
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == code) return 0x80 + i;
  }
  return -1;
}

}  // namespace

std::size_t ValidUtf8Prefix(std::string_view bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Plain ASCII is by far the most common: take it eight bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, text + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= size) break;
    // After the fast path stops, ASCII bytes are taken one at a time until the next byte that is
    // not ASCII.
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t code;
    std::size_t subpart;
    const std::size_t length = DecodeOne(text + i, size - i, &code, &subpart);
    // The result is the offset of the first byte of the ill-formed sequence.
    if (length == 0) return i;
    i += length;
  }
  return size;
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  std::u16string out;
  // Each byte yields at most one UTF-16 unit (four bytes give two), so this reservation is never
  // exceeded.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code;
    std::size_t subpart;
    const std::size_t length = DecodeOne(text + i, bytes.size() - i, &code, &subpart);
    if (length == 0) {
      out.push_back(kReplacement);
      // subpart is at least 1, so the loop always moves forward.
      i += subpart;
    } else {
      AppendUtf16(out, code);
      i += length;
    }
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, &i));
  return out;
}

char16_t Decode1252Byte(unsigned char byte) {
  return (byte >= 0x80 && byte < 0xA0) ? k1252High[byte - 0x80] : byte;
}

std::u16string Decode1252(std::string_view bytes) {
  // Every byte decodes to exactly one unit, so the output is the same length as the input.
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[i] = Decode1252Byte(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

std::string Encode1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const int byte = Encode1252Char(NextCodePoint(text, &i));
    // One '?' stands for each code point, so a surrogate pair becomes a single '?'.
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace codepage
