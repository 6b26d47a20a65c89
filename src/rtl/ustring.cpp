/*
 * Converts host byte strings to UTF-16 and back without loss: HostToUnicode decodes each valid
 * UTF-8 run and turns the byte that stops it into one escape unit, and UnicodeToHost encodes the
 * runs between escape units and writes each escaped byte back.
 */
#include "ustring.h"

#include "codepage.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry bytes 80..FF

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

UnicodeString HostToUnicode(std::string_view bytes) {
  UnicodeString out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = codepage::ValidUtf8Prefix(bytes);
    out += codepage::DecodeUtf8Lenient(bytes.substr(0, valid));
    if (valid == bytes.size()) break;
    // For "caf\xE9.nc": "caf" is decoded, byte E9 becomes U+DCE9, and ".nc" is decoded on the next
    // turn.
    out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[valid])));
    bytes.remove_prefix(valid + 1);
  }
  return out;
}

std::string UnicodeToHost(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  // The extra turn at i == size flushes the last run, which no escape unit ends.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A low surrogate right after a high one is half of a real pair, not a byte.
    const bool escaped = i < text.size() && text[i] >= kEscapeBase + 0x80 &&
                         text[i] <= kEscapeBase + 0xFF && !(i > 0 && IsHighSurrogate(text[i - 1]));
    if (i < text.size() && !escaped) continue;
    out += codepage::EncodeUtf8(text.substr(start, i - start));
    if (escaped) out.push_back(static_cast<char>(text[i] - kEscapeBase));
    start = i + 1;
  }
  return out;
}

UnicodeString Utf8Literal(std::string_view text) { return codepage::DecodeUtf8Lenient(text); }
