#include "text.h"

#include <algorithm>
#include <cstring>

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
                       std::size_t stampSize, bool addFinalBreak);

template <class Unit>
Measure<Unit> Measured(std::basic_string_view<Unit> text, std::basic_string_view<Unit> from,
                       std::size_t stampSize) {
  return Measured(text, from, stampSize, NeedsFinalBreak(text));
}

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

std::u16string JoinReplacingWide(std::u16string_view text, std::u16string_view from,
                                 std::u16string_view to, std::size_t length) {
  std::u16string out(length, u'\0');
  BuildInto(out.data(), text, from, to, NeedsFinalBreak(text));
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
  state_->wide = std::make_shared<const std::u16string>();
}

TextBuffer::TextBuffer(std::shared_ptr<State> state) : state_(std::move(state)) {}

TextBuffer TextBuffer::Wide(std::u16string units) {
  auto state = std::make_shared<State>();
  state->wide = std::make_shared<const std::u16string>(std::move(units));
  return TextBuffer(std::move(state));
}

TextBuffer TextBuffer::Narrow(std::shared_ptr<ByteBuffer> bytes, std::size_t offset,
                              const TEncoding* encoding) {
  auto state = std::make_shared<State>();
  state->encoding = encoding;
  state->narrow = std::move(bytes);
  state->offset = offset;
  return TextBuffer(std::move(state));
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

std::string_view TextBuffer::StoredNarrow() const {
  if (!state_->from.empty()) JoinPending();
  return state_->narrow->view().substr(state_->offset);
}

std::u16string_view TextBuffer::StoredWide() const { return *state_->wide; }

UnicodeString TextBuffer::ToUnicode() const {
  return IsNarrow() ? NarrowEncoding()->GetString(NarrowView()) : UnicodeString(WideView());
}

std::shared_ptr<const void> TextBuffer::Storage() const {
  JoinPending();
  if (IsNarrow()) return state_->narrow;
  return state_->wide;
}

TextBuffer TextBuffer::WithPendingBreaks(std::string from, std::string to) const {
  auto state = std::make_shared<State>(*state_);
  state->form = Form::kBreaksPending;
  state->from = std::move(from);
  state->to = std::move(to);
  return TextBuffer(std::move(state));
}

void TextBuffer::JoinPending() const {
  if (!BreaksPending()) return;
  OutOfMemoryAsError([&] {
    if (IsNarrow()) return JoinPendingNarrow();
    const std::u16string_view units = StoredWide();
    const auto measure = Measured<char16_t>(units, {}, 0);
    if (!measure.unchanged) {
      state_->wide = std::make_shared<const std::u16string>(
          JoinReplacingWide(units, {}, {}, measure.length));
    }
  });
  state_->form = Form::kJoined;
}

// Where these bytes are this state's alone, the text is rewritten where it
// lies: the result starts in the room before it, a whole number of pages
// earlier, so that it keeps its place relative to a page boundary. Should the
// result catch up with the text still to be read, what is done moves to new
// storage and the rest is made there. Bytes that others share stay as they
// are, and the result is made anew where anything changes.
void TextBuffer::JoinPendingNarrow() const {
  State& state = *state_;
  ByteBuffer& bytes = *state.narrow;
  const std::string_view text = bytes.view().substr(state.offset);
  const std::string from = std::move(state.from), to = std::move(state.to);
  state.from.clear();
  state.to.clear();
  const bool addFinalBreak = NeedsFinalBreak(text);
  const std::size_t resultAt = (bytes.lead() + state.offset) % ByteBuffer::kPageSize;
  std::string_view made, rest = text;  // the result made in place so far; the text still to do
  if (state.narrow.use_count() == 1) {
    char* const out = bytes.start() + resultAt;
    Build<char> build{to, out, text.data() + text.size()};
    const char* const stop = WalkLines<char>(text, from, build, addFinalBreak);
    made = std::string_view(out, static_cast<std::size_t>(build.out - out));
    if (stop == nullptr) {
      bytes.SetRange(resultAt, made.size());
      state.offset = 0;
      return;
    }
    rest = text.substr(static_cast<std::size_t>(stop - text.data()));
  }
  const auto measure = Measured<char>(rest, from, to.size(), addFinalBreak);
  if (made.empty() && measure.unchanged && measure.matches == 0) return;
  auto joined = std::make_shared<ByteBuffer>(resultAt, made.size() + measure.length);
  if (!made.empty()) std::memcpy(joined->data(), made.data(), made.size());
  BuildInto<char>(joined->data() + made.size(), rest, from, to, addFinalBreak);
  state.narrow = std::move(joined);
  state.offset = 0;
}

// The join waits for the first look at the units (see JoinedLinesReplaced).
TextBuffer JoinedLines(const TextBuffer& text) {
  if (text.state_->form != TextBuffer::Form::kAsGiven) return text;
  return text.WithPendingBreaks();
}

TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::string_view from, std::string_view to) {
  if (!text.state_->from.empty()) text.JoinPending();  // one replacement pending at a time
  return text.WithPendingBreaks(std::string(from), std::string(to));
}

TextBuffer JoinedLinesReplaced(const TextBuffer& text, std::u16string_view from,
                               std::u16string_view to) {
  const std::u16string_view units = text.StoredWide();
  const auto measure = Measured(units, from, to.size());
  if (measure.matches == 0) return JoinedLines(text);
  return OutOfMemoryAsError([&] {
    TextBuffer joined = TextBuffer::Wide(JoinReplacingWide(units, from, to, measure.length));
    joined.state_->form = TextBuffer::Form::kJoined;
    return joined;
  });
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
