/*
 * Replaces every occurrence of a search text, either in a plain UTF-16 view or in a text buffer.
 * The view form counts the matches first, allocates the result at its exact size and fills it in
 * one left-to-right pass; an allocation failure surfaces as EOutOfMemory. For buffers, lines still
 * waiting to be joined go to JoinedLinesReplaced, which joins and replaces in one pass. ASCII
 * patterns on narrow text work on the bytes, and everything else is widened to UTF-16. An empty
 * search text gives the input back unchanged.
 */
#include "strutils.h"

#include <algorithm>
#include <memory>

#include "sysutils.h"

namespace {

// Each match removes from.size() units and adds to.size(). For example, "aaa" with "a" replaced by
// "aa" and 3 matches gives 3 - 3 + 6 = 6. `matches` must come from the same left-to-right scan,
// which is the one CountMatches performs.
template <class Unit>
std::size_t ReplacedSize(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
                         std::basic_string_view<Unit> to, std::size_t matches) {
  return text.size() - matches * from.size() + matches * to.size();
}

// Writes the result at `out`, which has room for exactly its size.
template <class Unit>
void ReplaceAllInto(Unit* out, std::basic_string_view<Unit> text,
                    std::basic_string_view<Unit> from, std::basic_string_view<Unit> to) {
  // The lambda advances `out`, so successive pieces land one after another.
  const auto copy = [&out](const Unit* units, std::size_t count) {
    std::copy_n(units, count, out);
    out += count;
  };
  // `rest` is where the uncopied text starts, and the next search begins there. Inserted text is
  // therefore never searched, and overlapping candidates are taken left to right. `from` must not
  // be empty; both callers return early in that case.
  std::size_t rest = 0;
  for (std::size_t at = text.find(from); at != text.npos; at = text.find(from, rest)) {
    copy(text.data() + rest, at - rest);
    copy(to.data(), to.size());
    rest = at + from.size();
  }
  // Copies the tail after the last match, or the whole text when nothing matched.
  copy(text.data() + rest, text.size() - rest);
}

// The string is sized exactly from `matches` and then overwritten, so `matches` must be the
// CountMatches result for this same text and `from`.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from,
                          std::u16string_view to, std::size_t matches) {
  std::u16string out(ReplacedSize(text, from, to, matches), u'\0');
  ReplaceAllInto(out.data(), text, from, to);
  return out;
}

// Reports whether every unit is below 0x80; an empty view counts as ASCII.
bool IsAscii(std::u16string_view text) {
  for (char16_t unit : text) {
    if (unit >= 0x80) return false;
  }
  return true;
}

// Narrows each unit to one byte, which is only exact after IsAscii has held.
std::string AsciiBytes(std::u16string_view text) { return std::string(text.begin(), text.end()); }

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != text.npos; }

}  // namespace

// Searches the units one by one, with no case folding.
UnicodeString AnsiReplaceStr(std::u16string_view text, std::u16string_view fromText,
                             std::u16string_view toText) {
  if (fromText.empty()) return UnicodeString(text);
  return OutOfMemoryAsError(
      [&] { return ReplaceAll(text, fromText, toText, CountMatches(text, fromText)); });
}

// A narrow text holds ASCII characters as their own bytes, so ASCII search and
// stamp texts are replaced on the bytes directly. A text without a match is
// returned as it is, sharing its storage. Lines still to be joined are joined
// in the same pass.
TextBuffer AnsiReplaceStr(const TextBuffer& text, std::u16string_view fromText,
                          std::u16string_view toText) {
  // An empty search text returns the buffer itself, sharing its storage.
  if (fromText.empty()) return text;
  return OutOfMemoryAsError([&] {
    const bool onBytes = text.IsNarrow() && IsAscii(fromText) && IsAscii(toText);
    // The one-pass walk stops at each line break, so it is only used when neither pattern holds CR
    // or LF. Narrow text with a non-ASCII pattern skips it and is widened below instead.
    if (text.BreaksPending() && !HasLineBreak(fromText) && !HasLineBreak(toText)) {
      if (onBytes) return JoinedLinesReplaced(text, AsciiBytes(fromText), AsciiBytes(toText));
      if (!text.IsNarrow()) return JoinedLinesReplaced(text, fromText, toText);
    }
    if (onBytes) {
      const std::string from = AsciiBytes(fromText), to = AsciiBytes(toText);
      const std::string_view bytes = text.NarrowView();
      const std::size_t matches = CountMatches(bytes, from);
      if (matches == 0) return text;
      // The new byte storage holds exactly the replaced size and is filled by the same writer as
      // the wide path.
      auto replaced = std::make_shared<ByteBuffer>(
          0, ReplacedSize<char>(bytes, from, to, matches));
      ReplaceAllInto<char>(replaced->data(), bytes, from, to);
      // The result stays narrow and keeps the input's encoding.
      return TextBuffer::Narrow(std::move(replaced), 0, text.NarrowEncoding());
    }
    // `widened` must outlive `units`, which views it when the text is narrow.
    const UnicodeString widened = text.IsNarrow() ? text.ToUnicode() : UnicodeString();
    const std::u16string_view units = text.IsNarrow() ? widened : text.WideView();
    const std::size_t matches = CountMatches(units, fromText);
    // Only a wide text without matches comes back as it is. A narrow text always yields a new wide
    // buffer, because it has already been decoded.
    if (matches == 0 && !text.IsNarrow()) return text;
    return TextBuffer::Wide(ReplaceAll(units, fromText, toText, matches));
  });
}
