// Portable code-page tables and codecs: UTF-8 (strict and lenient) and the
// single-byte Windows-1252 table that stands in for the ANSI code page where
// the system has none. These work on buffers only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace codepage {

constexpr unsigned kWindows1252 = 1252;
constexpr unsigned kUtf8 = 65001;

// Length of the longest prefix of `bytes` that is well-formed UTF-8 (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF).
std::size_t ValidUtf8Prefix(std::string_view bytes);
inline bool IsValidUtf8(std::string_view bytes) {
  return ValidUtf8Prefix(bytes) == bytes.size();
}

// UTF-8 to UTF-16; each ill-formed sequence (its maximal subpart) becomes U+FFFD.
std::u16string DecodeUtf8Lenient(std::string_view bytes);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

// Windows-1252, with the five bytes it leaves undefined (81 8D 8F 90 9D) taken
// as the control characters of the same number, so every byte round-trips.
char16_t Decode1252Byte(unsigned char byte);
std::u16string Decode1252(std::string_view bytes);
// Characters the table lacks become '?', one per code point.
std::string Encode1252(std::u16string_view text);

}  // namespace codepage
