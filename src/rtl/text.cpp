#include "text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "encoding.h"
#include "scan.h"
#include "sysutils.h"

namespace {

// One pass over `text` by the split rule, finding `from` (which holds no CR
// or LF, and may be empty) left to right within the lines. The sink is told
// each run of units to keep, each line break (with the number of units it
// took: 2 for CR LF, 1 for a lone CR or LF, 0 for the break added after a
// last line that had none, which `addFinalBreak` asks for) and each match.
// Before each break or match the sink is asked whether it Fits: how far its
// output would then rise above the input read, from where the current run
// starts. A sink that says no ends the walk there, and the start of the run
// that was not kept is returned; nullptr when the walk went through. The
// scan between events goes a vector at a time, which makes this about as fast
// as copying; each unit is read before the sink is told of anything after it.
template <class Unit, class Sink>
const Unit* WalkLines(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
                      Sink& sink, bool addFinalBreak) {
  constexpr Unit kCr = Unit('\r'), kLf = Unit('\n');
  const Unit first = from.empty() ? kCr : from.front();
  const Unit* const end = text.data() + text.size();
  const Unit* run = text.data();
  const auto rise = [](std::size_t written, std::size_t taken) {
    return static_cast<std::ptrdiff_t>(written) - static_cast<std::ptrdiff_t>(taken);
  };
  scan::Finder<Unit> finder(run, end, kCr, kLf, first);
  for (const Unit* p = run; (p = finder.Next(p)) != end;) {
    const Unit unit = *p;
    if (unit == kCr || unit == kLf) {
      const bool crLf = unit == kCr && p + 1 < end && p[1] == kLf;
      const std::size_t taken = crLf ? 2 : 1;
      if (!sink.Fits(run, rise(2, taken))) return run;
      sink.Keep(run, static_cast<std::size_t>(p - run));
      sink.Break(taken);
      p += taken;
      run = p;
    } else if (!from.empty() && unit == first && static_cast<std::size_t>(end - p) >= from.size() &&
               std::equal(from.begin(), from.end(), p)) {
      if (!sink.Fits(run, rise(sink.StampSize(), from.size()))) return run;
      sink.Keep(run, static_cast<std::size_t>(p - run));
      sink.Match();
      p += from.size();
      run = p;
    } else {
      ++p;
    }
  }
  if (addFinalBreak && !sink.Fits(run, rise(2, 0))) return run;
  sink.Keep(run, static_cast<std::size_t>(end - run));
  if (addFinalBreak) sink.Break(0);
  return nullptr;
}

// Whether the joined text gets a break after its last line.
template <class Unit>
bool NeedsFinalBreak(std::basic_string_view<Unit> text) {
  return !text.empty() && text.back() != Unit('\r') && text.back() != Unit('\n');
}

// A sink that takes everything it is told.
struct Unbounded {
  template <class Unit>
  bool Fits(const Unit*, std::ptrdiff_t) const {
    return true;
  }
};

// The size of the joined, replaced text, and whether anything changes at all.
template <class Unit>
struct Measure : Unbounded {
  std::size_t stampSize = 0;
  std::size_t length = 0;
  std::size_t matches = 0;
  bool unchanged = true;
  void Keep(const Unit*, std::size_t count) { length += count; }
  void Break(std::size_t taken) {
    length += 2;
    unchanged = unchanged && taken == 2;
  }
  void Match() {
    length += stampSize;
    ++matches;
  }
  std::size_t StampSize() const { return stampSize; }
};

// Writes the joined, replaced text from `out` on: into storage of exactly its
// size, or, in place, over the text being read, behind the reading: it then
// refuses any step that would write over units not yet read.
template <class Unit>
struct Build {
  std::basic_string_view<Unit> stamp;
  Unit* out;
  const Unit* textEnd = nullptr;  // set when writing in place
  bool Fits(const Unit* run, std::ptrdiff_t rise) const {
    return textEnd == nullptr || run - out >= rise;
  }
  std::size_t StampSize() const { return stamp.size(); }
  // Runs are mostly short (a line), so in place they go 16 bytes at a time
  // rather than through a call, where the reading is at least 16 bytes ahead
  // and the text goes on for 16 more: what lands past the run's end is then
  // still behind the unit last read, and nothing is read past the text.
  void Keep(const Unit* units, std::size_t count) {
    constexpr std::ptrdiff_t kChunk = 16 / sizeof(Unit);
    if (textEnd != nullptr && units - out >= kChunk && textEnd - (units + count) >= kChunk) {
      for (std::size_t i = 0; i < count; i += kChunk) std::memcpy(out + i, units + i, 16);
    } else {
      std::memmove(out, units, count * sizeof(Unit));
    }
    out += count;
  }
  void Break(std::size_t) {
    *out++ = Unit('\r');
    *out++ = Unit('\n');
  }
  void Match() {
    std::memcpy(out, stamp.data(), stamp.size() * sizeof(Unit));
    out += stamp.size();
  }
};

template <class Unit>
Measure<Unit> Measured(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
                       std::size_t stampSize, bool addFinalBreak) {
  Measure<Unit> measure{{}, stampSize};
  WalkLines(text, from, measure, addFinalBreak);
  return measure;
}

template <class Unit>
void BuildInto(Unit* out, std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
               std::basic_string_view<Unit> to, bool addFinalBreak) {
  Build<Unit> build{to, out};
  WalkLines(text, from, build, addFinalBreak);
}

template <class Unit>
std::size_t CountAll(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from) {
  std::size_t count = 0;
  for (std::size_t at = text.find(from); at != text.npos; at = text.find(from, at + from.size())) {
    ++count;
  }
  return count;
}

// Counts the lines of a text and keeps the index-th of them.
template <class Unit>
struct LinePicker : Unbounded {
  std::size_t wanted = 0;
  std::size_t lines = 0;
  std::basic_string<Unit> line;
  void Keep(const Unit* units, std::size_t count) {
    if (lines == wanted) line.append(units, count);
  }
  void Break(std::size_t) { ++lines; }
  void Match() {}
  std::size_t StampSize() const { return 0; }
};

template <class Unit>
LinePicker<Unit> PickLine(std::basic_string_view<Unit> text, std::size_t index) {
  LinePicker<Unit> picker;
  picker.wanted = index;
  WalkLines(text, {}, picker, NeedsFinalBreak(text));
  return picker;
}

}  // namespace

TextBuffer::TextBuffer() : state_(std::make_shared<State>()) {
  state_->units = std::make_shared<const std::u16string>();
}

TextBuffer::TextBuffer(std::shared_ptr<State> state) : state_(std::move(state)) {}

TextBuffer TextBuffer::Wide(std::u16string units) {
  auto state = std::make_shared<State>();
  state->units = std::make_shared<const std::u16string>(std::move(units));
  return TextBuffer(std::move(state));
}

TextBuffer TextBuffer::Wide(std::shared_ptr<ByteBuffer> bytes, std::size_t offset) {
  auto state = std::make_shared<State>();
  state->bytes = std::move(bytes);
  state->offset = offset;
  return TextBuffer(std::move(state));
}

TextBuffer TextBuffer::Narrow(std::shared_ptr<ByteBuffer> bytes, std::size_t offset,
                              const TEncoding* encoding) {
  TextBuffer text = Wide(std::move(bytes), offset);
  text.state_->encoding = encoding;
  return text;
}

TextBuffer TextBuffer::Narrow(std::string_view bytes, const TEncoding* encoding) {
  return Narrow(std::make_shared<ByteBuffer>(bytes), 0, encoding);
}

std::string_view TextBuffer::NarrowView() const {
  JoinPending();
  return StoredNarrow();
}

std::u16string_view TextBuffer::WideView() const {
  JoinPending();
  return StoredWide();
}

bool TextBuffer::ReplacementPending() const {
  return !state_->from.empty() || !state_->wideFrom.empty();
}

template <class Unit>
std::basic_string_view<Unit> TextBuffer::Stored() const {
  if (ReplacementPending()) JoinPending();
  return StoredAsIs<Unit>();
}

template <class Unit>
std::basic_string_view<Unit> TextBuffer::StoredAsIs() const {
  const State& state = *state_;
  if constexpr (sizeof(Unit) == 2) {
    if (state.units) return *state.units;
  }
  const std::string_view bytes = state.bytes->view().substr(state.offset);
  return {reinterpret_cast<const Unit*>(bytes.data()), bytes.size() / sizeof(Unit)};
}

std::string_view TextBuffer::StoredNarrow() const { return Stored<char>(); }

std::u16string_view TextBuffer::StoredWide() const { return Stored<char16_t>(); }

UnicodeString TextBuffer::ToUnicode() const {
  return IsNarrow() ? NarrowEncoding()->GetString(NarrowView()) : UnicodeString(WideView());
}

std::shared_ptr<const void> TextBuffer::Storage() const {
  JoinPending();
  if (state_->units) return state_->units;
  return state_->bytes;
}

TextBuffer TextBuffer::WithPendingBreaks() const {
  auto state = std::make_shared<State>(*state_);
  state->form = Form::kBreaksPending;
  return TextBuffer(std::move(state));
}

void TextBuffer::JoinPending() const {
  if (!BreaksPending()) return;
  OutOfMemoryAsError([&] {
    if (IsNarrow()) return JoinPendingUnits<char>();
    JoinPendingUnits<char16_t>();
  });
  state_->form = Form::kJoined;
}

namespace {

template <class State>
std::pair<std::string, std::string> TakeReplacement(State& state, char) {
  return {std::exchange(state.from, {}), std::exchange(state.to, {})};
}

template <class State>
std::pair<std::u16string, std::u16string> TakeReplacement(State& state, char16_t) {
  return {std::exchange(state.wideFrom, {}), std::exchange(state.wideTo, {})};
}

template <class Unit>
Unit* UnitsAt(ByteBuffer& bytes, std::size_t at) {
  return reinterpret_cast<Unit*>(bytes.start() + at);
}

}  // namespace

// Where the text lies in bytes that are this state's alone, it is rewritten
// there: the result starts in the room before it, a whole number of pages
// earlier, so that it keeps its place relative to a page boundary. Should the
// result catch up with the text still to be read, what is done moves to new
// storage and the rest is made there. A text that others share stays as it
// is, and the result is made anew where anything changes.
template <class Unit>
void TextBuffer::JoinPendingUnits() const {
  State& state = *state_;
  const std::basic_string_view<Unit> text = StoredAsIs<Unit>();
  const auto [from, to] = TakeReplacement(state, Unit());
  const bool addFinalBreak = NeedsFinalBreak(text);
  const std::size_t resultAt =
      state.units ? 0 : (state.bytes->lead() + state.offset) % ByteBuffer::kPageSize;
  std::basic_string_view<Unit> made;  // the result made in place so far
  std::basic_string_view<Unit> rest = text;  // the text still to do
  if (!state.units && state.bytes.use_count() == 1) {
    Unit* const out = UnitsAt<Unit>(*state.bytes, resultAt);
    Build<Unit> build{to, out, text.data() + text.size()};
    const Unit* const stop = WalkLines<Unit>(text, from, build, addFinalBreak);
    made = {out, static_cast<std::size_t>(build.out - out)};
    if (stop == nullptr) {
      state.bytes->SetRange(resultAt, made.size() * sizeof(Unit));
      state.offset = 0;
      return;
    }
    rest = text.substr(static_cast<std::size_t>(stop - text.data()));
  }
  const auto measure = Measured<Unit>(rest, from, to.size(), addFinalBreak);
  if (made.empty() && measure.unchanged && measure.matches == 0) return;
  const std::size_t length = made.size() + measure.length;
  auto joined = std::make_shared<ByteBuffer>(resultAt, length * sizeof(Unit));
  Unit* const out = UnitsAt<Unit>(*joined, resultAt);
  if (!made.empty()) std::memcpy(out, made.data(), made.size() * sizeof(Unit));
  BuildInto<Unit>(out + made.size(), rest, from, to, addFinalBreak);
  state.bytes = std::move(joined);
  state.units.reset();
  state.offset = 0;
}

// The join waits for the first look at the units (see JoinedLinesReplaced).
TextBuffer JoinedLines(const TextBuffer& text) {
  if (text.state_->form != TextBuffer::Form::kAsGiven) return text;
  return text.WithPendingBreaks();
}

// One replacement is pending at a time: an earlier one is made first.
TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::string_view from, std::string_view to) {
  if (text.ReplacementPending()) text.JoinPending();
  TextBuffer replaced = text.WithPendingBreaks();
  replaced.state_->from = from;
  replaced.state_->to = to;
  return replaced;
}

TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::u16string_view from,
                               std::u16string_view to) {
  if (text.ReplacementPending()) text.JoinPending();
  TextBuffer replaced = text.WithPendingBreaks();
  replaced.state_->wideFrom = from;
  replaced.state_->wideTo = to;
  return replaced;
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
