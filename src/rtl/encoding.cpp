/*
 * Turns file bytes into texts and texts back into bytes, picking the encoding from the byte-order
 * mark at the start of a buffer. Decode keeps the loaded buffer shared and hands out a narrow
 * TextBuffer pointing into it whenever the bytes can be read exactly as they lie. Otherwise it
 * falls back to the base class, which converts through GetString into a wide copy. Encode mirrors
 * this: a text whose storage already holds this encoding's bytes comes back as a view kept alive
 * by that storage, and anything else is converted through GetBytes into a fresh string.
 */
#include "encoding.h"

#include <bit>
#include <cstring>
#include <utility>

#include "codepage.h"
#include "os.h"
#include "sysutils.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// substr clamps to the bytes there are, so a buffer shorter than the mark, such as EF BB against
// the three-byte UTF-8 mark, compares unequal instead of failing.
bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

TextBuffer TEncoding::Decode(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) const {
  return TextBuffer::Wide(GetString(std::string_view(*bytes).substr(offset)));
}

EncodedBytes TEncoding::Encode(const TextBuffer& text) const {
  // Only a narrow text whose recorded encoding is this very object can reuse its bytes; narrow
  // text of another encoding goes through ToUnicode first.
  if (text.IsNarrow() && text.NarrowEncoding() == this) {
    return {text.Storage(), text.NarrowView()};
  }
  // The new string doubles as keepAlive, so the returned view stays valid as long as the result
  // lives.
  auto bytes = std::make_shared<const std::string>(
      text.IsNarrow() ? GetBytes(text.ToUnicode()) : GetBytes(text.WideView()));
  return {bytes, *bytes};
}

const TEncoding* TEncoding::UTF8() {
  // A function-local static is built once, on first call, so every call returns the same address
  // and callers compare encodings by pointer.
  static const TUTF8Encoding encoding;
  return &encoding;
}

const TEncoding* TEncoding::Unicode() {
  static const TUnicodeEncoding encoding;
  return &encoding;
}

const TEncoding* TEncoding::BigEndianUnicode() {
  static const TBigEndianUnicodeEncoding encoding;
  return &encoding;
}

const TEncoding* TEncoding::ANSI() {
  static const TMBCSEncoding encoding(os::AnsiCodePage());
  return &encoding;
}

const TEncoding* TEncoding::GetBufferEncoding(std::string_view bytes,
                                              const TEncoding* defaultEncoding,
                                              std::size_t* markSize) {
  // Only these three marks are known, so a longer mark that begins with one of them, such as FF FE
  // 00 00, counts as that one with its two-byte length. *markSize is written on every path, so it
  // must not be null.
  const struct {
    std::string_view mark;
    const TEncoding* encoding;
  } marks[] = {{kUtf8Mark, UTF8()}, {kUtf16LeMark, Unicode()}, {kUtf16BeMark, BigEndianUnicode()}};
  for (const auto& candidate : marks) {
    if (StartsWith(bytes, candidate.mark)) {
      *markSize = candidate.mark.size();
      return candidate.encoding;
    }
  }
  *markSize = 0;
  return defaultEncoding;
}

// UTF-8 -------------------------------------------------------------------

std::string TUTF8Encoding::GetPreamble() const { return std::string(kUtf8Mark); }

std::u16string TUTF8Encoding::GetString(std::string_view bytes) const {
  return os::DecodeCodePage(codepage::kUtf8, bytes);
}

std::string TUTF8Encoding::GetBytes(std::u16string_view text) const {
  return os::EncodeCodePage(codepage::kUtf8, text);
}

// Valid UTF-8 stays in its bytes; anything else is refused rather than
// decoded to something that would no longer be the file's content.
TextBuffer TUTF8Encoding::Decode(std::shared_ptr<ByteBuffer> bytes,
                                 std::size_t offset) const {
  const std::string_view text = std::string_view(*bytes).substr(offset);
  // The reported position counts from the start of the whole buffer, so it includes the mark's
  // bytes.
  const std::size_t valid = codepage::ValidUtf8Prefix(text);
  if (valid != text.size()) {
    Raise(EEncodingError(Utf8Literal(
        "The file begins with the UTF-8 byte-order mark but holds invalid UTF-8 at byte " +
        std::to_string(offset + valid))));
  }
  return TextBuffer::Narrow(std::move(bytes), offset, this);
}

// UTF-16 ------------------------------------------------------------------

std::string TUnicodeEncoding::GetPreamble() const { return std::string(kUtf16LeMark); }

std::string TBigEndianUnicodeEncoding::GetPreamble() const { return std::string(kUtf16BeMark); }

bool TUnicodeEncoding::NativeOrder() const {
  // On a little-endian machine this is true for TUnicodeEncoding and false for
  // TBigEndianUnicodeEncoding.
  return BigEndian() == (std::endian::native == std::endian::big);
}

std::u16string TUnicodeEncoding::GetString(std::string_view bytes) const {
  // high is the position of the more significant byte within each two-byte unit: 1 for
  // little-endian, 0 for big-endian.
  const int high = BigEndian() ? 0 : 1;
  // An odd last byte is dropped by the integer division; Decode refuses such input first, direct
  // callers do not.
  std::u16string text(bytes.size() / 2, u'\0');
  if (NativeOrder()) {
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For big-endian bytes 00 3B (high 0), b0 is bytes[1] = 0x3B and b1 is bytes[0] = 0x00, giving
    // unit 0x003B.
    const auto b0 = static_cast<unsigned char>(bytes[2 * i + (1 - high)]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * i + high]);
    text[i] = static_cast<char16_t>(b0 | (b1 << 8));
  }
  return text;
}

std::string TUnicodeEncoding::GetBytes(std::u16string_view text) const {
  const int high = BigEndian() ? 0 : 1;
  std::string bytes(text.size() * 2, '\0');
  if (NativeOrder()) {
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i + (1 - high)] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + high] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// An odd byte at the end would be lost by the decoding, so the file is refused.
// The units stay where they lie, turned into the machine's byte order where
// need be (in place when the bytes are ours alone).
TextBuffer TUnicodeEncoding::Decode(std::shared_ptr<ByteBuffer> bytes,
                                    std::size_t offset) const {
  if ((bytes->size() - offset) % 2 != 0) {
    Raise(EEncodingError(Utf8Literal(
        "The file begins with a UTF-16 byte-order mark but its length is odd")));
  }
  if (!NativeOrder()) {
    // Swapping in place would change bytes another owner still sees, so a shared buffer is
    // converted into a copy by the base path instead.
    if (bytes.use_count() != 1) return TEncoding::Decode(std::move(bytes), offset);
    char* const units = bytes->data() + offset;
    const std::size_t size = bytes->size() - offset;
    // On a little-endian machine, big-endian 00 61 becomes 61 00, the in-memory form of unit
    // 0x0061.
    for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(units[i], units[i + 1]);
  }
  return TextBuffer::Wide(std::move(bytes), offset);
}

// A wide text in this machine's own byte order is its own encoding, without a copy.
EncodedBytes TUnicodeEncoding::Encode(const TextBuffer& text) const {
  // Narrow text and a non-native byte order both need the base path's GetBytes.
  if (text.IsNarrow() || !NativeOrder()) return TEncoding::Encode(text);
  const std::u16string_view units = text.WideView();
  return {text.Storage(), std::string_view(reinterpret_cast<const char*>(units.data()),
                                           units.size() * sizeof(char16_t))};
}

// Code pages --------------------------------------------------------------

TMBCSEncoding::TMBCSEncoding(unsigned codePage)
    : code_page_(codePage), byte_transparent_(IsByteTransparentSingleByte()) {}

std::string TMBCSEncoding::GetPreamble() const {
  switch (code_page_) {
    // Code pages 1200 and 1201 get the UTF-16 marks and the UTF-8 code page the UTF-8 mark; any
    // other code page writes none.
    case 1200: return std::string(kUtf16LeMark);
    case 1201: return std::string(kUtf16BeMark);
    case codepage::kUtf8: return std::string(kUtf8Mark);
    default: return {};
  }
}

std::u16string TMBCSEncoding::GetString(std::string_view bytes) const {
  return os::DecodeCodePage(code_page_, bytes);
}

std::string TMBCSEncoding::GetBytes(std::u16string_view text) const {
  return os::EncodeCodePage(code_page_, text);
}

// Text that converts to characters and back unchanged stays in its bytes; the
// rest takes the system's conversion both ways.
TextBuffer TMBCSEncoding::Decode(std::shared_ptr<ByteBuffer> bytes,
                                 std::size_t offset) const {
  const std::string_view text = std::string_view(*bytes).substr(offset);
  // The UTF-8 code page stays narrow only for fully valid text, since the system conversion would
  // replace invalid bytes and the text would no longer match them.
  const bool narrow =
      byte_transparent_ || (code_page_ == codepage::kUtf8 && codepage::IsValidUtf8(text));
  if (narrow) return TextBuffer::Narrow(std::move(bytes), offset, this);
  return TEncoding::Decode(std::move(bytes), offset);
}

// Runs from the constructor; code_page_ is declared before byte_transparent_, so it is already set
// here, and reordering those fields would break this check.
bool TMBCSEncoding::IsByteTransparentSingleByte() const {
  // An unsupported (0) or multibyte code page is ruled out before any conversion, so GetString is
  // never asked for a code page the system lacks.
  if (os::CodePageMaxCharSize(code_page_) != 1) return false;
  std::string every_byte(256, '\0');
  for (int b = 0; b < 256; ++b) every_byte[b] = static_cast<char>(b);
  const std::u16string chars = GetString(every_byte);
  if (chars.size() != 256) return false;
  for (int b = 0; b < 256; ++b) {
    // Byte 0x41 must give character 0x41, and byte 0xE4 any character at or above 0x80, so no high
    // byte passes for ASCII.
    if ((b < 0x80) ? chars[b] != b : chars[b] < 0x80) return false;
  }
  // The 256 characters must also convert back to the same 256 bytes, so a narrow text of this code
  // page is written out unchanged.
  return GetBytes(chars) == every_byte;
}
