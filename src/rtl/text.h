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
// A text made by JoinedLines keeps the given storage and joins its lines only
// when its units are first looked at; a replacement can then join and replace
// in one pass, which spares a whole copy of a large file.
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

  // The text as UTF-16, decoding the narrow form through its encoding.
  UnicodeString ToUnicode() const;
  // Shares the storage, so that a view stays valid while the holder lives.
  std::shared_ptr<const void> Storage() const;

  // True while the lines are still to be joined; the stored units are then
  // the text as it was given, with its own line breaks.
  bool BreaksPending() const { return form_ == Form::kBreaksPending; }
  std::string_view StoredNarrow() const;
  std::u16string_view StoredWide() const;

 private:
  friend TextBuffer JoinedLines(const TextBuffer& text);
  template <class Unit>
  friend TextBuffer JoinedReplacing(const TextBuffer&, std::basic_string_view<Unit>,
                                    std::basic_string_view<Unit>);
  enum class Form { kAsGiven, kBreaksPending, kJoined };
  void JoinPending() const;

  // Mutable only so that the pending join can happen at the first look; the
  // text that the buffer stands for never changes.
  mutable std::shared_ptr<const std::string> narrow_;
  mutable std::size_t offset_ = 0;
  const TEncoding* encoding_ = nullptr;
  mutable std::shared_ptr<const std::u16string> wide_;
  mutable Form form_ = Form::kAsGiven;
};

// Splits `text` into lines at CR LF, a lone CR or a lone LF (LF CR is two
// breaks; a break at the very end adds no line) and joins them again, each
// followed by CR LF. A text already in that form is returned as it is.
TextBuffer JoinedLines(const TextBuffer& text);

// JoinedLines(text) with every occurrence of `from` replaced by `to`, made in
// one pass from a text whose breaks are pending. Neither may hold CR or LF: no
// match can then touch a break, so replacing before or after the join gives
// the same text. A narrow text takes the patterns as its own bytes.
TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::string_view from, std::string_view to);
TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::u16string_view from,
                               std::u16string_view to);

// Number of occurrences of a non-empty `from` in `text`, left to right, none
// overlapping another.
std::size_t CountMatches(std::string_view text, std::string_view from);
std::size_t CountMatches(std::u16string_view text, std::u16string_view from);

// Number of lines of a text in joined form, and the index-th of them.
std::size_t LineCount(const TextBuffer& joined);
UnicodeString LineAt(const TextBuffer& joined, std::size_t index);
