// The encodings of a text file: UTF-8, UTF-16 little- and big-endian, each
// with its byte-order mark, and the system's ANSI code page without one. Each
// is one shared instance for the whole process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text.h"

// Encoded bytes that may be a view into a text's own storage.
struct EncodedBytes {
  std::shared_ptr<const void> keepAlive;
  std::string_view bytes;
};

class TEncoding {
 public:
  virtual ~TEncoding() = default;
  virtual const char* ClassName() const = 0;
  // The byte-order mark written before the text; empty when there is none.
  virtual std::string GetPreamble() const = 0;
  virtual std::u16string GetString(std::string_view bytes) const = 0;
  virtual std::string GetBytes(std::u16string_view text) const = 0;

  // The text of bytes[offset..], held narrow where this encoding allows it.
  // Raises EEncodingError when the bytes cannot be decoded exactly.
  virtual TextBuffer Decode(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) const;
  // The bytes of `text` in this encoding; a narrow text of this very encoding
  // is its own encoding, without a copy.
  virtual EncodedBytes Encode(const TextBuffer& text) const;

  static const TEncoding* UTF8();
  static const TEncoding* Unicode();
  static const TEncoding* BigEndianUnicode();
  static const TEncoding* ANSI();

  // The encoding announced by a complete mark at the very start of `bytes`
  // (UTF-8, then UTF-16 LE, then UTF-16 BE), else `defaultEncoding`; the
  // mark's length goes to *markSize.
  static const TEncoding* GetBufferEncoding(std::string_view bytes, const TEncoding* defaultEncoding,
                                            std::size_t* markSize);
};

class TUTF8Encoding final : public TEncoding {
 public:
  const char* ClassName() const override { return "TUTF8Encoding"; }
  std::string GetPreamble() const override;
  std::u16string GetString(std::string_view bytes) const override;
  std::string GetBytes(std::u16string_view text) const override;
  TextBuffer Decode(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) const override;
};

class TUnicodeEncoding : public TEncoding {
 public:
  const char* ClassName() const override { return "TUnicodeEncoding"; }
  std::string GetPreamble() const override;
  std::u16string GetString(std::string_view bytes) const override;
  std::string GetBytes(std::u16string_view text) const override;
  TextBuffer Decode(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) const override;
  EncodedBytes Encode(const TextBuffer& text) const override;

 protected:
  virtual bool BigEndian() const { return false; }

 private:
  // True when this byte order is the machine's own: the bytes are then the
  // code units as they lie in memory.
  bool NativeOrder() const;
};

class TBigEndianUnicodeEncoding final : public TUnicodeEncoding {
 public:
  const char* ClassName() const override { return "TBigEndianUnicodeEncoding"; }
  std::string GetPreamble() const override;

 protected:
  bool BigEndian() const override { return true; }
};

// A system code page, converted the way the system converts it.
class TMBCSEncoding final : public TEncoding {
 public:
  explicit TMBCSEncoding(unsigned codePage);
  const char* ClassName() const override { return "TMBCSEncoding"; }
  unsigned CodePage() const { return code_page_; }
  std::string GetPreamble() const override;
  std::u16string GetString(std::string_view bytes) const override;
  std::string GetBytes(std::u16string_view text) const override;
  TextBuffer Decode(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) const override;

 private:
  // True when each byte is one character, ASCII bytes are themselves and no
  // other byte is ASCII, and every byte converts to a character and back.
  bool IsByteTransparentSingleByte() const;

  unsigned code_page_;
  bool byte_transparent_;
};
