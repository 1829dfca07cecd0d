// The shortest digits of a double: the quick test for values of up to nine decimals gives
// to_chars' digits whenever it answers, and it answers for the values data sets hold.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zuv/data/csv_number.h"
#include "zuv/data/shortest_digits.h"

namespace {

std::string scientific(double magnitude) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr);
}

std::string scientific(const zuv::ShortestDigits &s) {
  std::string t(1, s.digits[0]);
  if (s.count > 1) t += "." + std::string(s.digits + 1, s.digits + s.count);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", s.exponent < 0 ? '-' : '+', std::abs(s.exponent));
  return t + exponent;
}

double with_decimals(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return std::strtod(text, nullptr);
}

// Texts of up to nine decimals across the quick range and past both its ends, each with its
// neighbours (the nearest double that is not that text's), powers of two (whose gap below is
// half the one above) and the ends of the range themselves.
std::vector<double> magnitudes() {
  std::mt19937_64 random(31);
  std::vector<double> v;
  for (int i = 0; i < 20000; ++i) {
    const double x = with_decimals(std::pow(10.0, std::uniform_real_distribution<double>(-8, 7)(random)),
                                   static_cast<int>(random() % 12));
    if (x <= 0) continue;
    v.push_back(x);
    v.push_back(std::nextafter(x, 0.0));
    v.push_back(std::nextafter(x, HUGE_VAL));
  }
  for (int e = -30; e <= 25; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 3 * p, 0.1 * p}) v.push_back(x);
  }
  for (double x : {0x1p-22, 1e6, 999999.999999999, 999999.9999999999, 0.1, 0.2, 0.3, 0.7, 123456.123456789, 2.5e-7, 1e-7}) {
    v.push_back(x);
    v.push_back(std::nextafter(x, 0.0));
    v.push_back(std::nextafter(x, HUGE_VAL));
  }
  return v;
}

TEST(ShortestDigits, TheQuickTestGivesToCharsDigitsWhenItAnswers) {
  int answered = 0;
  for (const double x : magnitudes()) {
    zuv::ShortestDigits s;
    if (zuv::short_decimal_digits(x, s)) {
      ++answered;
      ASSERT_EQ(scientific(x), scientific(s)) << x;
    }
    ASSERT_EQ(scientific(x), scientific(zuv::shortest_digits(x))) << x;
  }
  EXPECT_GT(answered, 10000);  // the texts of nine decimals or fewer, not their neighbours
}

TEST(ShortestDigits, TheQuickTestAnswersForValuesOfUpToNineDecimals) {
  std::mt19937_64 random(5);
  int answered = 0;
  const int total = 10000;
  zuv::ShortestDigits s;
  for (int i = 0; i < total; ++i) {
    const double x = with_decimals(std::uniform_real_distribution<double>(1e-3, 1e5)(random), 1 + static_cast<int>(random() % 9));
    if (zuv::short_decimal_digits(x, s)) ++answered;
  }
  EXPECT_EQ(total, answered);
  EXPECT_FALSE(zuv::short_decimal_digits(0.1234567891, s));  // ten decimals
  EXPECT_FALSE(zuv::short_decimal_digits(1e6, s));
  EXPECT_FALSE(zuv::short_decimal_digits(1e-7, s));
}

TEST(ShortestDigits, CsvNumbersLaidOutAsToCharsDoes) {
  for (const double x : magnitudes()) {
    for (const double v : {x, -x}) {
      char text[32];
      // Whole numbers that a double holds exactly are written as plain integers instead.
      const bool whole = std::trunc(v) == v && std::fabs(v) <= 9007199254740992.0;
      const std::string expected(text, whole ? std::to_chars(text, text + sizeof text, static_cast<long long>(v)).ptr
                                             : std::to_chars(text, text + sizeof text, v).ptr);
      ASSERT_EQ(expected, zuv::csv_number(v)) << v;
    }
  }
  EXPECT_EQ("1e-06", zuv::csv_number(0.000001));  // shorter than 0.000001
  EXPECT_EQ("1.234e-05", zuv::csv_number(0.00001234));
  EXPECT_EQ("0.0001234", zuv::csv_number(0.0001234));  // as long either way: plain
  EXPECT_EQ("150000", zuv::csv_number(150000));
  EXPECT_EQ("-123456.123456789", zuv::csv_number(-123456.123456789));
}

}  // namespace
