#include "text.h"

#include <cstring>

#include "encoding.h"
#include "sysutils.h"

namespace {

// Finds CR and LF in a text; memchr does the scanning of byte texts.
template <class Unit>
class BreakFinder {
 public:
  explicit BreakFinder(std::basic_string_view<Unit> text) : text_(text) {}
  // Position of the next CR or LF at or after `from`, or the text's size.
  std::size_t Next(std::size_t from) {
    const std::size_t size = text_.size();
    for (std::size_t i = from; i < size; ++i) {
      if (text_[i] == Unit('\r') || text_[i] == Unit('\n')) return i;
    }
    return size;
  }

 private:
  std::basic_string_view<Unit> text_;
};

template <>
class BreakFinder<char> {
 public:
  explicit BreakFinder(std::string_view text)
      : text_(text), next_cr_(Find('\r', 0)), next_lf_(Find('\n', 0)) {}
  std::size_t Next(std::size_t from) {
    if (next_cr_ < from) next_cr_ = Find('\r', from);
    if (next_lf_ < from) next_lf_ = Find('\n', from);
    return next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  }

 private:
  std::size_t Find(char c, std::size_t from) const {
    if (from >= text_.size()) return text_.size();
    const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
    return hit ? static_cast<const char*>(hit) - text_.data() : text_.size();
  }

  std::string_view text_;
  std::size_t next_cr_, next_lf_;
};

// Calls onLine(start, length) for each line of `text` by the split rule.
template <class Unit, class OnLine>
void ForEachLine(std::basic_string_view<Unit> text, OnLine&& onLine) {
  BreakFinder<Unit> finder(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = finder.Next(pos);
    if (!onLine(pos, stop - pos)) return;
    pos = stop;
    if (pos < text.size() && text[pos] == Unit('\r')) ++pos;
    if (pos < text.size() && text[pos] == Unit('\n')) ++pos;
  }
}

// Lines are followed by CR LF, and no CR or LF stands elsewhere.
template <class Unit>
std::size_t JoinedLength(std::basic_string_view<Unit> text, bool* unchanged) {
  std::size_t length = 0;
  *unchanged = true;
  ForEachLine(text, [&](std::size_t start, std::size_t count) {
    length += count + 2;
    const std::size_t end = start + count;
    if (end + 2 > text.size() || text[end] != Unit('\r') || text[end + 1] != Unit('\n')) {
      *unchanged = false;
    }
    return true;
  });
  return length;
}

template <class Unit>
std::basic_string<Unit> Join(std::basic_string_view<Unit> text, std::size_t length) {
  std::basic_string<Unit> out;
  out.reserve(length);
  ForEachLine(text, [&](std::size_t start, std::size_t count) {
    out.append(text.data() + start, count);
    out.push_back(Unit('\r'));
    out.push_back(Unit('\n'));
    return true;
  });
  return out;
}

// Join(text, length) with every `from` replaced by `to`; `matches` counts them.
template <class Unit>
std::basic_string<Unit> JoinReplacing(std::basic_string_view<Unit> text,
                                      std::basic_string_view<Unit> from,
                                      std::basic_string_view<Unit> to, std::size_t length,
                                      std::size_t matches) {
  std::basic_string<Unit> out;
  out.reserve(length - matches * from.size() + matches * to.size());
  std::size_t match = text.find(from);
  ForEachLine(text, [&](std::size_t start, std::size_t count) {
    const std::size_t end = start + count;
    std::size_t rest = start;
    for (; match < end; match = text.find(from, rest)) {  // npos is past every end
      out.append(text.data() + rest, match - rest);
      out.append(to);
      rest = match + from.size();
    }
    out.append(text.data() + rest, end - rest);
    out.push_back(Unit('\r'));
    out.push_back(Unit('\n'));
    return true;
  });
  return out;
}

template <class Unit>
std::size_t CountAll(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from) {
  std::size_t count = 0;
  for (std::size_t at = text.find(from); at != text.npos; at = text.find(from, at + from.size())) {
    ++count;
  }
  return count;
}

template <class Unit>
std::basic_string_view<Unit> Stored(const TextBuffer& text);

template <>
std::string_view Stored(const TextBuffer& text) {
  return text.StoredNarrow();
}

template <>
std::u16string_view Stored(const TextBuffer& text) {
  return text.StoredWide();
}

TextBuffer Rebuilt(const TextBuffer& like, std::string bytes) {
  return TextBuffer::Narrow(std::move(bytes), like.NarrowEncoding());
}

TextBuffer Rebuilt(const TextBuffer&, std::u16string units) {
  return TextBuffer::Wide(std::move(units));
}

template <class Unit>
UnicodeString Widen(std::basic_string_view<Unit> line, const TEncoding* encoding);

template <>
UnicodeString Widen(std::string_view line, const TEncoding* encoding) {
  return encoding->GetString(line);
}

template <>
UnicodeString Widen(std::u16string_view line, const TEncoding*) {
  return UnicodeString(line);
}

template <class Unit>
std::size_t CountLines(std::basic_string_view<Unit> text) {
  std::size_t count = 0;
  ForEachLine(text, [&](std::size_t, std::size_t) { return ++count, true; });
  return count;
}

template <class Unit>
UnicodeString NthLine(std::basic_string_view<Unit> text, std::size_t index,
                      const TEncoding* encoding) {
  UnicodeString line;
  std::size_t seen = 0;
  ForEachLine(text, [&](std::size_t start, std::size_t count) {
    if (seen++ != index) return true;
    line = Widen(text.substr(start, count), encoding);
    return false;
  });
  return line;
}

}  // namespace

TextBuffer::TextBuffer() : wide_(std::make_shared<const std::u16string>()) {}

TextBuffer TextBuffer::Wide(std::u16string units) {
  TextBuffer text;
  text.wide_ = std::make_shared<const std::u16string>(std::move(units));
  return text;
}

TextBuffer TextBuffer::Narrow(std::shared_ptr<const std::string> bytes, std::size_t offset,
                              const TEncoding* encoding) {
  TextBuffer text;
  text.wide_.reset();
  text.narrow_ = std::move(bytes);
  text.offset_ = offset;
  text.encoding_ = encoding;
  return text;
}

TextBuffer TextBuffer::Narrow(std::string bytes, const TEncoding* encoding) {
  return Narrow(std::make_shared<const std::string>(std::move(bytes)), 0, encoding);
}

std::string_view TextBuffer::NarrowView() const {
  JoinPending();
  return StoredNarrow();
}

std::u16string_view TextBuffer::WideView() const {
  JoinPending();
  return StoredWide();
}

std::string_view TextBuffer::StoredNarrow() const {
  return std::string_view(*narrow_).substr(offset_);
}

std::u16string_view TextBuffer::StoredWide() const { return *wide_; }

bool TextBuffer::Empty() const { return IsNarrow() ? StoredNarrow().empty() : wide_->empty(); }

UnicodeString TextBuffer::ToUnicode() const {
  return IsNarrow() ? encoding_->GetString(NarrowView()) : UnicodeString(WideView());
}

std::shared_ptr<const void> TextBuffer::Storage() const {
  JoinPending();
  if (IsNarrow()) return narrow_;
  return wide_;
}

void TextBuffer::JoinPending() const {
  if (!BreaksPending()) return;
  OutOfMemoryAsError([&] {
    bool unchanged;
    if (IsNarrow()) {
      const std::string_view bytes = StoredNarrow();
      const std::size_t length = JoinedLength(bytes, &unchanged);
      if (!unchanged) narrow_ = std::make_shared<const std::string>(Join(bytes, length)), offset_ = 0;
    } else {
      const std::u16string_view units = StoredWide();
      const std::size_t length = JoinedLength(units, &unchanged);
      if (!unchanged) wide_ = std::make_shared<const std::u16string>(Join(units, length));
    }
  });
  form_ = Form::kJoined;
}

// The join waits for the first look at the units (see JoinedLinesReplaced).
TextBuffer JoinedLines(const TextBuffer& text) {
  TextBuffer joined = text;
  if (joined.form_ == TextBuffer::Form::kAsGiven) joined.form_ = TextBuffer::Form::kBreaksPending;
  return joined;
}

template <class Unit>
TextBuffer JoinedReplacing(const TextBuffer& text, std::basic_string_view<Unit> from,
                           std::basic_string_view<Unit> to) {
  const std::basic_string_view<Unit> units = Stored<Unit>(text);
  const std::size_t matches = from.empty() ? 0 : CountAll(units, from);
  if (matches == 0) return JoinedLines(text);
  return OutOfMemoryAsError([&] {
    bool unchanged;
    const std::size_t length = JoinedLength(units, &unchanged);
    TextBuffer joined = Rebuilt(text, JoinReplacing(units, from, to, length, matches));
    joined.form_ = TextBuffer::Form::kJoined;
    return joined;
  });
}

TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::string_view from, std::string_view to) {
  return JoinedReplacing(text, from, to);
}

TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::u16string_view from,
                               std::u16string_view to) {
  return JoinedReplacing(text, from, to);
}

std::size_t CountMatches(std::string_view text, std::string_view from) {
  return CountAll(text, from);
}

std::size_t CountMatches(std::u16string_view text, std::u16string_view from) {
  return CountAll(text, from);
}

std::size_t LineCount(const TextBuffer& joined) {
  return joined.IsNarrow() ? CountLines(joined.StoredNarrow()) : CountLines(joined.StoredWide());
}

UnicodeString LineAt(const TextBuffer& joined, std::size_t index) {
  return joined.IsNarrow() ? NthLine(joined.StoredNarrow(), index, joined.NarrowEncoding())
                           : NthLine(joined.StoredWide(), index, nullptr);
}
