// The text of a line list: its lines, each followed by CR LF. It is held in
// one of two forms:
//  - wide: UTF-16 code units;
//  - narrow: the bytes of an encoding in which every ASCII character is its own
//    single byte and never part of another character, and whose bytes decode
//    and encode back unchanged (UTF-8, and single-byte code pages such as
//    Windows-1252). Splitting at CR and LF and replacing ASCII text then give
//    exactly the bytes that the same work on the decoded text would give, at a
//    fraction of the memory and time.
// The storage is shared and never changed once made, so copies are cheap.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ustring.h"

class TEncoding;

class TextBuffer {
 public:
  TextBuffer();
  static TextBuffer Wide(std::u16string units);
  static TextBuffer Narrow(std::shared_ptr<const std::string> bytes, std::size_t offset,
                           const TEncoding* encoding);
  static TextBuffer Narrow(std::string bytes, const TEncoding* encoding);

  bool IsNarrow() const { return encoding_ != nullptr; }
  const TEncoding* NarrowEncoding() const { return encoding_; }
  std::string_view NarrowView() const;
  std::u16string_view WideView() const;
  bool Empty() const;

  // The text as UTF-16, decoding the narrow form through its encoding.
  UnicodeString ToUnicode() const;
  // Shares the storage, so that a view stays valid while the holder lives.
  std::shared_ptr<const void> Storage() const;

 private:
  std::shared_ptr<const std::string> narrow_;
  std::size_t offset_ = 0;
  const TEncoding* encoding_ = nullptr;
  std::shared_ptr<const std::u16string> wide_;
};

// Splits `text` into lines at CR LF, a lone CR or a lone LF (LF CR is two
// breaks; a break at the very end adds no line) and joins them again, each
// followed by CR LF. A text already in that form is returned as it is.
TextBuffer JoinedLines(const TextBuffer& text);

// Number of lines of a text in joined form, and the index-th of them.
std::size_t LineCount(const TextBuffer& joined);
UnicodeString LineAt(const TextBuffer& joined, std::size_t index);
