// The shortest digits of a double: the quick test gives to_chars' digits whenever it answers,
// and it answers for values of up to nine decimals and for any value from 2^-17 to below 2^56,
// where data values and results mostly lie.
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

std::string scientific(const zuv::ShortestDecimal &d) {
  const std::string digits = std::to_string(d.whole);
  std::string t = digits.substr(0, 1);
  if (digits.size() > 1) t += "." + digits.substr(1);
  const int exponent = d.exponent + static_cast<int>(digits.size()) - 1;
  char text[16];
  std::snprintf(text, sizeof text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return t + text;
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

// Texts of up to eleven decimals across the quick range and past both its ends, each with its
// neighbours (the nearest double that is not that text's, of 16 or 17 digits), powers of two
// (whose gap below is half the one above), their neighbours and the ends of the range.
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
  for (int e = -30; e <= 60; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 3 * p, 0.1 * p}) v.push_back(x);
  }
  for (double x : {0x1p-22, 0x1p-17, 0x1p56, 1e6, 999999.999999999, 999999.9999999999, 0.1, 0.2, 0.3, 0.7,
                   123456.123456789, 2.5e-7, 1e-7, 1e16, 1e17, 72057594037927928.0, 0.30000000000000004}) {
    v.push_back(x);
    v.push_back(std::nextafter(x, 0.0));
    v.push_back(std::nextafter(x, HUGE_VAL));
  }
  return v;
}

TEST(ShortestDigits, TheQuickTestGivesToCharsDigitsWhenItAnswers) {
  int answered = 0;
  for (const double x : magnitudes()) {
    zuv::ShortestDecimal d;
    if (zuv::quick_shortest_digits(x, d)) {
      ++answered;
      ASSERT_EQ(scientific(x), scientific(d)) << x;
      ASSERT_NE(0u, d.whole % 10) << x;  // no trailing zeros
    }
    ASSERT_EQ(scientific(x), scientific(zuv::shortest_digits(x))) << x;
  }
  EXPECT_GT(answered, 40000);  // the values from 2^-17 up, texts and neighbours alike
}

TEST(ShortestDigits, TheQuickTestAnswersForNineDecimalsAndFromTwoToTheMinus17ToBelowTwoToThe56) {
  std::mt19937_64 random(5);
  zuv::ShortestDecimal d;
  for (int i = 0; i < 10000; ++i) {
    const double x =
        with_decimals(std::uniform_real_distribution<double>(1e-3, 1e5)(random), 1 + static_cast<int>(random() % 9));
    ASSERT_TRUE(zuv::quick_shortest_digits(x, d)) << x;
    ASSERT_TRUE(zuv::quick_shortest_digits(std::nextafter(x, HUGE_VAL), d)) << x;
  }
  const struct {
    double magnitude;
    bool answered;
  } cases[] = {
      {0.1234567891, true},
      {1e6, true},
      {0x1p-17, true},
      {std::nextafter(0x1p-17, 0.0), false},
      {1e-7, true},
      {3e-9, true},
      {2.5e-9, false},
      {8388607.123456789, true},
      {std::nextafter(0x1p56, 0.0), true},
      {0x1p56, false},
      {1e300, false},
      {5e-324, false},  // below the normal numbers
  };
  for (const auto &c : cases) EXPECT_EQ(c.answered, zuv::quick_shortest_digits(c.magnitude, d)) << c.magnitude;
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
