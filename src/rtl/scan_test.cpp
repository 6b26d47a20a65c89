#include "scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every hit, found one after another, as the plain loop finds them.
template <class Unit, class Matcher>
std::vector<std::size_t> Hits(const std::basic_string<Unit>& text, Unit a, Unit b, Unit c) {
  const Unit* const end = text.data() + text.size();
  scan::Finder<Unit, Matcher> finder(text.data(), end, a, b, c);
  std::vector<std::size_t> hits;
  for (const Unit* p = text.data(); (p = finder.Next(p)) != end; ++p) {
    hits.push_back(static_cast<std::size_t>(p - text.data()));
  }
  return hits;
}

template <class Unit>
std::vector<std::size_t> PlainHits(const std::basic_string<Unit>& text, Unit a, Unit b, Unit c) {
  std::vector<std::size_t> hits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b || text[i] == c) hits.push_back(i);
  }
  return hits;
}

// Random texts of every length around the block sizes, dense and sparse in
// hits, with units that differ from a pattern only in their high byte.
template <class Unit>
void CheckEveryMatcher() {
  std::mt19937 random(7);
  const bool wide = sizeof(Unit) == 2;
  const Unit alphabet[] = {Unit('\r'), Unit('\n'), Unit('T'), Unit('x'), Unit(0), Unit(0x80),
                           Unit(wide ? 0x0D0A : 0x8D), Unit(wide ? 0x540A : 0xD4)};
  for (std::size_t length = 0; length < 300; ++length) {
    for (const std::size_t hitsInEight : {1, 4}) {
      std::basic_string<Unit> text;
      for (std::size_t i = 0; i < length; ++i) {
        const std::size_t pick = random() % 8;
        text.push_back(pick < hitsInEight ? alphabet[pick % 3] : alphabet[3 + pick % 5]);
      }
      const Unit cr('\r'), lf('\n'), t('T');
      const auto expected = PlainHits(text, cr, lf, t);
      EXPECT_EQ((Hits<Unit, scan::detail::WordMatcher<Unit>>(text, cr, lf, t)), expected);
      EXPECT_EQ((Hits<Unit, scan::detail::BlockMatcher<Unit>>(text, cr, lf, t)), expected);
    }
  }
}

TEST(FinderTest, FindsWhatThePlainLoopFinds) {
  CheckEveryMatcher<char>();
  CheckEveryMatcher<char16_t>();
}

}  // namespace
