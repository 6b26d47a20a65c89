// The text of a line list: its lines, each followed by CR LF. It is held in
// one of two forms:
//  - wide: UTF-16 code units, in a string or in the bytes a file was read into;
//  - narrow: the bytes of an encoding in which every ASCII character is its own
//    single byte and never part of another character, and whose bytes decode
//    and encode back unchanged (UTF-8, and single-byte code pages such as
//    Windows-1252). Splitting at CR and LF and replacing ASCII text then give
//    exactly the bytes that the same work on the decoded text would give, at a
//    fraction of the memory and time.
// The storage is shared, so copies are cheap. A text made by JoinedLines or
// JoinedLinesReplaced keeps the given storage and joins (and replaces) only
// when its units are first looked at, in one pass. Where no other text shares
// those bytes and room was left before them, that pass rewrites them where
// they lie; otherwise it makes the result anew.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "bytes.h"
#include "ustring.h"

class TEncoding;

class TextBuffer {
 public:
  TextBuffer();
  static TextBuffer Wide(std::u16string units);
  // The UTF-16 units, in the machine's byte order, that `bytes` holds from
  // byte `offset` (an even one) on.
  static TextBuffer Wide(std::shared_ptr<ByteBuffer> bytes, std::size_t offset);
  // The bytes of `bytes` from `offset` on.
  static TextBuffer Narrow(std::shared_ptr<ByteBuffer> bytes, std::size_t offset,
                           const TEncoding* encoding);
  static TextBuffer Narrow(std::string_view bytes, const TEncoding* encoding);

  bool IsNarrow() const { return state_->encoding != nullptr; }
  const TEncoding* NarrowEncoding() const { return state_->encoding; }
  std::string_view NarrowView() const;
  std::u16string_view WideView() const;

  // The text as UTF-16, decoding the narrow form through its encoding.
  UnicodeString ToUnicode() const;
  // Shares the storage, so that a view stays valid while the holder lives.
  std::shared_ptr<const void> Storage() const;

  // True while the lines are still to be joined; the stored units are then
  // the text as it was given, with its own line breaks.
  bool BreaksPending() const { return state_->form == Form::kBreaksPending; }
  // The stored units, breaks perhaps pending (a pending replacement is made).
  std::string_view StoredNarrow() const;
  std::u16string_view StoredWide() const;

 private:
  friend TextBuffer JoinedLines(const TextBuffer& text);
  friend TextBuffer JoinedLinesReplaced(const TextBuffer&, std::string_view, std::string_view);
  friend TextBuffer JoinedLinesReplaced(const TextBuffer&, std::u16string_view,
                                        std::u16string_view);
  enum class Form { kAsGiven, kBreaksPending, kJoined };
  struct State {
    // The text: UTF-16 units given as a string, or else what `bytes` holds
    // from byte `offset` on: bytes of `encoding`, or UTF-16 units where there
    // is no encoding.
    std::shared_ptr<const std::u16string> units;
    std::shared_ptr<ByteBuffer> bytes;
    std::size_t offset = 0;
    const TEncoding* encoding = nullptr;  // set for the narrow form
    Form form = Form::kAsGiven;
    // A replacement to make together with the pending join, in the text's units.
    std::string from, to;
    std::u16string wideFrom, wideTo;
  };
  explicit TextBuffer(std::shared_ptr<State> state);
  TextBuffer WithPendingBreaks() const;
  bool ReplacementPending() const;
  template <class Unit>
  std::basic_string_view<Unit> Stored() const;
  template <class Unit>
  std::basic_string_view<Unit> StoredAsIs() const;
  void JoinPending() const;
  template <class Unit>
  void JoinPendingUnits() const;

  // Copies of a buffer share one state: the pending join, made at the first
  // look, is made once for all of them. The text they stand for never changes.
  std::shared_ptr<State> state_;
};

// Splits `text` into lines at CR LF, a lone CR or a lone LF (LF CR is two
// breaks; a break at the very end adds no line) and joins them again, each
// followed by CR LF. A text already in that form is returned as it is.
TextBuffer JoinedLines(const TextBuffer& text);

// JoinedLines(text) with every occurrence of `from` replaced by `to`, made in
// the same pass at the first look. Neither may hold CR or LF: no
// match can then touch a break, so replacing before or after the join gives
// the same text. A narrow text takes the patterns as its own bytes, a wide
// one as UTF-16.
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
