#include "text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "encoding.h"
#include "sysutils.h"

namespace {

// A 64-bit word with `unit` in every lane of the unit's width.
template <class Unit>
constexpr std::uint64_t Broadcast(Unit unit) {
  using Lane = std::conditional_t<sizeof(Unit) == 1, std::uint8_t, std::uint16_t>;
  constexpr std::uint64_t kOnes = sizeof(Unit) == 1 ? 0x0101010101010101ULL : 0x0001000100010001ULL;
  return kOnes * static_cast<Lane>(unit);
}

// Index of the first lane of `word` (in memory order) that equals the lane of
// one of the three patterns, or the number of lanes when none does. (The
// zero-lane test may also flag lanes after a true one, never before it.)
template <class Unit>
std::size_t FirstLaneEqual(std::uint64_t word, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  static_assert(std::endian::native == std::endian::little, "lanes are counted from the low end");
  constexpr std::uint64_t kOnes = Broadcast<Unit>(Unit(1));
  constexpr std::uint64_t kHighs = kOnes << (8 * sizeof(Unit) - 1);
  const auto zeroLanes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t hits = zeroLanes(word ^ a) | zeroLanes(word ^ b) | zeroLanes(word ^ c);
  return static_cast<std::size_t>(std::countr_zero(hits)) / (8 * sizeof(Unit));
}

// One pass over `text` by the split rule, finding `from` (which holds no CR
// or LF, and may be empty) left to right within the lines. The sink is told
// each run of units to keep, each line break (whether it was CR LF already;
// a last line without one gets one too) and each match. Stretches of eight
// bytes that hold none of CR, LF and the first unit of `from` are skipped
// whole, which makes this about as fast as copying.
template <class Unit, class Sink>
void WalkLines(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from, Sink& sink) {
  constexpr Unit kCr = Unit('\r'), kLf = Unit('\n');
  constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(Unit);
  const Unit first = from.empty() ? kCr : from.front();
  const std::uint64_t cr = Broadcast(kCr), lf = Broadcast(kLf), firsts = Broadcast(first);
  const Unit* const end = text.data() + text.size();
  const Unit* run = text.data();
  for (const Unit* p = run; p < end;) {
    if (static_cast<std::size_t>(end - p) >= kPerWord) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::size_t lane = FirstLaneEqual<Unit>(word, cr, lf, firsts);
      p += lane;
      if (lane == kPerWord) continue;
    }
    const Unit unit = *p;
    if (unit == kCr || unit == kLf) {
      sink.Keep(run, static_cast<std::size_t>(p - run));
      const bool crLf = unit == kCr && p + 1 < end && p[1] == kLf;
      sink.Break(crLf);
      p += crLf ? 2 : 1;
      run = p;
    } else if (!from.empty() && unit == first && static_cast<std::size_t>(end - p) >= from.size() &&
               std::equal(from.begin(), from.end(), p)) {
      sink.Keep(run, static_cast<std::size_t>(p - run));
      sink.Match();
      p += from.size();
      run = p;
    } else {
      ++p;
    }
  }
  sink.Keep(run, static_cast<std::size_t>(end - run));
  if (!text.empty() && text.back() != kCr && text.back() != kLf) sink.Break(false);
}

// The size of the joined, replaced text, and whether anything changes at all.
template <class Unit>
struct Measure {
  std::size_t stampSize = 0;
  std::size_t length = 0;
  std::size_t matches = 0;
  bool unchanged = true;
  void Keep(const Unit*, std::size_t count) { length += count; }
  void Break(bool crLf) {
    length += 2;
    unchanged = unchanged && crLf;
  }
  void Match() {
    length += stampSize;
    ++matches;
  }
};

// Writes the joined, replaced text into storage of exactly its size.
template <class Unit>
struct Build {
  std::basic_string_view<Unit> stamp;
  Unit* out;
  void Keep(const Unit* units, std::size_t count) {
    std::memcpy(out, units, count * sizeof(Unit));
    out += count;
  }
  void Break(bool) {
    *out++ = Unit('\r');
    *out++ = Unit('\n');
  }
  void Match() { Keep(stamp.data(), stamp.size()); }
};

template <class Unit>
Measure<Unit> Measured(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
                       std::size_t stampSize) {
  Measure<Unit> measure{stampSize};
  WalkLines(text, from, measure);
  return measure;
}

template <class Unit>
std::basic_string<Unit> JoinReplacing(std::basic_string_view<Unit> text,
                                      std::basic_string_view<Unit> from,
                                      std::basic_string_view<Unit> to, std::size_t length) {
  std::basic_string<Unit> out(length, Unit(0));
  Build<Unit> build{to, out.data()};
  WalkLines(text, from, build);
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

// Counts the lines of a text and keeps the index-th of them.
template <class Unit>
struct LinePicker {
  std::size_t wanted = 0;
  std::size_t lines = 0;
  std::basic_string<Unit> line;
  void Keep(const Unit* units, std::size_t count) {
    if (lines == wanted) line.append(units, count);
  }
  void Break(bool) { ++lines; }
  void Match() {}
};

template <class Unit>
LinePicker<Unit> PickLine(std::basic_string_view<Unit> text, std::size_t index) {
  LinePicker<Unit> picker;
  picker.wanted = index;
  WalkLines(text, {}, picker);
  return picker;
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
    if (IsNarrow()) {
      const std::string_view bytes = StoredNarrow();
      const auto measure = Measured<char>(bytes, {}, 0);
      if (measure.unchanged) return;
      narrow_ = std::make_shared<const std::string>(JoinReplacing<char>(bytes, {}, {}, measure.length));
      offset_ = 0;
    } else {
      const std::u16string_view units = StoredWide();
      const auto measure = Measured<char16_t>(units, {}, 0);
      if (measure.unchanged) return;
      wide_ = std::make_shared<const std::u16string>(
          JoinReplacing<char16_t>(units, {}, {}, measure.length));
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
  const auto measure = Measured(units, from, to.size());
  if (measure.matches == 0) return JoinedLines(text);
  return OutOfMemoryAsError([&] {
    TextBuffer joined = Rebuilt(text, JoinReplacing(units, from, to, measure.length));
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
  const std::size_t none = static_cast<std::size_t>(-1);
  return joined.IsNarrow() ? PickLine(joined.StoredNarrow(), none).lines
                           : PickLine(joined.StoredWide(), none).lines;
}

UnicodeString LineAt(const TextBuffer& joined, std::size_t index) {
  if (!joined.IsNarrow()) return PickLine(joined.StoredWide(), index).line;
  return joined.NarrowEncoding()->GetString(PickLine(joined.StoredNarrow(), index).line);
}
