// The host's missing values: their bit patterns, what they show as, the texts that name them
// and the order they sort in.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "host/missing.h"

namespace {

// The tests feed fixed inputs to the host's missing-value functions and compare results as raw
// 64-bit patterns, because a missing value is a NaN and == on a NaN is false even against itself.
// The first test goes from text to value to symbol, the second covers infinities and ordinary
// numbers, and the third covers the sort rank.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(MissingValues, BitPatternsSymbolsAndTexts) {
  struct Case {
    const char *text;
    uint64_t bits;
    char symbol;
  };
  // A lower-case letter parses like its capital, so ".b" shows as 'B'.
  const Case cases[] = {
      {".", 0xFFFFD10000000000ull, '.'},  {"._", 0xFFFFD20000000000ull, '_'}, {".A", 0xFFFFBE0000000000ull, 'A'},
      {".b", 0xFFFFBD0000000000ull, 'B'}, {".Z", 0xFFFFA50000000000ull, 'Z'},
  };
  for (const Case &c : cases) {
    const std::optional<double> v = parse_missing(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(c.bits, bits(*v)) << c.text;
    EXPECT_TRUE(is_missing(*v)) << c.text;
    EXPECT_EQ(c.symbol, missing_symbol(*v)) << c.text;
  }
  EXPECT_EQ(0xFFFFD10000000000ull, bits(standard_missing()));
  EXPECT_EQ(bits(missing_value(qvmiss_letter_z)), bits(missing_value(missing_letter_code('Z'))));
  for (const char *text : {"", "_", "..", ".1", ".AB", "A", ". "}) EXPECT_FALSE(parse_missing(text)) << text;
}

TEST(MissingValues, EveryAllOnesExponentIsMissingAndShowsAsDot) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double v : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), missing_value(qvmiss_after_all)}) {
    EXPECT_TRUE(is_missing(v)) << bits(v);
    EXPECT_EQ('.', missing_symbol(v)) << bits(v);
  }
  for (const double v : {0.0, -0.0, 1.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
    EXPECT_FALSE(is_missing(v)) << v;
  // An infinity has no bits set below its exponent, so its code is 0, one of the codes ranked in
  // the next test.
  EXPECT_EQ(0, missing_code(inf));
}

TEST(MissingValues, RankOrdersUnderscoreDotLettersOthersThenC1) {
  const uint8_t ascending[] = {
      qvmiss_underscore, qvmiss_dot, missing_letter_code('A'), missing_letter_code('B'), qvmiss_letter_z, 0xA4, 0x00,
      qvmiss_after_all};
  // Testing neighbours is enough, since less-than carries along the chain.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(missing_rank(ascending[i]), missing_rank(ascending[i + 1])) << i;
}

}  // namespace
