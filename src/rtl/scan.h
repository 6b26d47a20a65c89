// Finding the next of three code units in a text: the inner loop of the line
// split. Blocks of 64 bytes are compared with SSE2 where the compiler targets
// it, else eight bytes at a time within 64-bit words.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scan {

namespace detail {

constexpr std::size_t kBlockBytes = 64;

// A matcher gives, for the 64 bytes at a place, one bit per byte, set where
// its unit equals one of three patterns (a 16-bit unit sets both its bits).

// Eight bytes at a time within 64-bit words, on any machine.
template <class Unit>
class WordMatcher {
 public:
  WordMatcher(Unit a, Unit b, Unit c) : a_(Broadcast(a)), b_(Broadcast(b)), c_(Broadcast(c)) {}
  std::uint64_t operator()(const Unit* p) const {
    static_assert(std::endian::native == std::endian::little, "lanes are counted from the low end");
    const char* bytes = reinterpret_cast<const char*>(p);
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 8 * i, sizeof word);
      const std::uint64_t highs = EqualLanes(word, a_) | EqualLanes(word, b_) | EqualLanes(word, c_);
      mask |= ByteBits(highs) << (8 * i);
    }
    return mask;
  }

 private:
  static constexpr std::uint64_t kOnes =
      sizeof(Unit) == 1 ? 0x0101010101010101ULL : 0x0001000100010001ULL;
  static constexpr std::uint64_t kLow7 = kOnes * (sizeof(Unit) == 1 ? 0x7F : 0x7FFF);
  using Lane = std::conditional_t<sizeof(Unit) == 1, std::uint8_t, std::uint16_t>;
  static constexpr std::uint64_t Broadcast(Unit unit) { return kOnes * static_cast<Lane>(unit); }
  // The high bit of each lane that equals the pattern's lane (exact, no carries).
  static std::uint64_t EqualLanes(std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }
  // Eight bits, one per byte, set for every byte of each flagged lane: the
  // flags are first copied to the high bit of every byte of their lane, then
  // gathered into the top byte by one multiplication.
  static std::uint64_t ByteBits(std::uint64_t highs) {
    if constexpr (sizeof(Unit) == 2) highs |= highs >> 8;
    return ((highs >> 7) * 0x0102040810204080ULL) >> 56;
  }
  std::uint64_t a_, b_, c_;
};

#if defined(__SSE2__)

inline __m128i Splat(char unit) { return _mm_set1_epi8(unit); }
inline __m128i Splat(char16_t unit) { return _mm_set1_epi16(static_cast<short>(unit)); }
inline __m128i Equal(char, __m128i x, __m128i y) { return _mm_cmpeq_epi8(x, y); }
inline __m128i Equal(char16_t, __m128i x, __m128i y) { return _mm_cmpeq_epi16(x, y); }

// Sixteen bytes at a time in SSE2 registers.
template <class Unit>
class VectorMatcher {
 public:
  VectorMatcher(Unit a, Unit b, Unit c) : a_(Splat(a)), b_(Splat(b)), c_(Splat(c)) {}
  std::uint64_t operator()(const Unit* p) const {
    const char* bytes = reinterpret_cast<const char*>(p);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const __m128i hits = _mm_or_si128(_mm_or_si128(Equal(Unit(), v, a_), Equal(Unit(), v, b_)),
                                        Equal(Unit(), v, c_));
      mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << (16 * i);
    }
    return mask;
  }

 private:
  __m128i a_, b_, c_;
};

template <class Unit>
using BlockMatcher = VectorMatcher<Unit>;

#else

template <class Unit>
using BlockMatcher = WordMatcher<Unit>;
#endif

}  // namespace detail

// Finds, left to right, the units of a text that equal one of three given
// units. Sixty-four bytes are looked at together and their hits kept as one
// bit mask, so that dense hits (every line break) cost a few instructions each.
template <class Unit, class Matcher = detail::BlockMatcher<Unit>>
class Finder {
 public:
  Finder(const Unit* begin, const Unit* end, Unit a, Unit b, Unit c)
      : end_(end), block_(begin), block_end_(begin), match_(a, b, c), a_(a), b_(b), c_(c) {}

  // The first hit at or after `from`; end when there is none.
  const Unit* Next(const Unit* from) {
    if (from < block_end_) {
      mask_ &= ~std::uint64_t(0) << (static_cast<std::size_t>(from - block_) * sizeof(Unit));
      if (mask_ != 0) return Hit();
      from = block_end_;
    }
    for (; static_cast<std::size_t>(end_ - from) >= kPerBlock; from += kPerBlock) {
      block_ = from;
      block_end_ = from + kPerBlock;
      mask_ = match_(from);
      if (mask_ != 0) return Hit();
    }
    block_ = block_end_ = from;
    for (; from < end_; ++from) {
      if (*from == a_ || *from == b_ || *from == c_) return from;
    }
    return end_;
  }

 private:
  static constexpr std::size_t kPerBlock = detail::kBlockBytes / sizeof(Unit);
  const Unit* Hit() const {
    return block_ + static_cast<std::size_t>(std::countr_zero(mask_)) / sizeof(Unit);
  }

  const Unit* end_;
  const Unit* block_;
  const Unit* block_end_;
  std::uint64_t mask_ = 0;
  Matcher match_;
  Unit a_, b_, c_;
};

}  // namespace scan
