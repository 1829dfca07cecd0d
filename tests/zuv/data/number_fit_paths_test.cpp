// The quick number-fit path against the printed one it stands in for: the same text for every
// value and width, and the quick path deciding nearly every value data sets hold.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/missing.h"
#include "zuv/data/number_fit.h"
#include "zuv/data/number_fit_printed.h"
#include "zuv/data/number_fit_quick.h"

namespace {

double from_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
double from_text(const char *format, ...) {
  char text[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return std::strtod(text, nullptr);
}

// A value and both its neighbours: a halfway text reads as a double just above or below it.
void with_neighbours(std::vector<double> &out, double v) {
  out.push_back(v);
  out.push_back(std::nextafter(v, -HUGE_VAL));
  out.push_back(std::nextafter(v, HUGE_VAL));
}

std::vector<double> table_of_values() {
  std::mt19937_64 random(20261215);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  std::vector<double> v;
  for (int i = 0; i < 600; ++i) {  // any finite double, every magnitude
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) v.push_back(x);
  }
  for (int i = 0; i < 600; ++i) v.push_back(uniform(1, 10) * std::pow(10.0, static_cast<int>(random() % 61) - 30));
  for (int i = 0; i < 600; ++i) v.push_back(from_text("%.*f", static_cast<int>(random() % 9), uniform(-1000, 1000)));
  for (int i = 0; i < 300; ++i) v.push_back(from_text("%.*e", static_cast<int>(random() % 17), uniform(1, 10)));
  for (int i = 0; i < 400; ++i) {  // halfway texts at every place, and their neighbours
    with_neighbours(
        v, from_text("%llu5e%d", static_cast<unsigned long long>(random() % 100000000000ull >> (random() % 37)),
                     static_cast<int>(random() % 40) - 30));
  }
  for (int i = 0; i < 300; ++i)
    v.push_back(std::ldexp(static_cast<double>(random() % 2000001) - 1000000, -static_cast<int>(random() % 12)));
  for (int i = 0; i < 300; ++i) v.push_back(static_cast<double>(random() >> (random() % 64)));  // integers up to 2^64
  for (int p = -40; p <= 40; ++p) with_neighbours(v, std::pow(10.0, p));
  for (double x : {0.5,
                   1.5,
                   2.5,
                   0.125,
                   0.0625,
                   1.005,
                   2.675,
                   0.15,
                   0.25,
                   0.35,
                   9.5,
                   99.5,
                   999.5,
                   0.95,
                   0.995,
                   9.9999999999999,
                   0.99999999999,
                   123456789.0,
                   9007199254740993.0,
                   4503599627370497.5,
                   1e22,
                   1e23,
                   DBL_MAX,
                   DBL_MIN,
                   DBL_TRUE_MIN,
                   5e-324,
                   2.2250738585072009e-308,
                   1.7976931348623157e308}) {
    with_neighbours(v, x);
  }
  for (int k = 0; k <= 1000; ++k) v.push_back(k);
  const size_t positive = v.size();
  for (size_t i = 0; i < positive; ++i) v.push_back(-v[i]);
  for (double x :
       {0.0, -0.0, missing_value(qvmiss_dot), missing_value(qvmiss_underscore), missing_value(missing_letter_code('A')),
        missing_value(missing_letter_code('Z')), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    v.push_back(x);
  }
  return v;
}

TEST(NumberFitPaths, BestFitIsThePrintedTextForEveryValueAndWidth) {
  const std::vector<double> values = table_of_values();
  ASSERT_GT(values.size(), 9000u);
  std::vector<int32_t> widths{-1, 0};
  for (int32_t w = 1; w <= 33; ++w) widths.push_back(w);
  widths.insert(widths.end(), {40, 41, 60});
  size_t compared = 0;
  for (const double value : values) {
    for (const int32_t width : widths) {
      ASSERT_EQ(zuv::printed_best_fit(value, width), zuv::best_fit(value, width)) << value << " in " << width;
      ++compared;
    }
  }
  EXPECT_EQ(values.size() * widths.size(), compared);
}

TEST(NumberFitPaths, FixedDecimalsIsThePrintedTextForEveryValueAndPlace) {
  const std::vector<double> values = table_of_values();
  for (const double value : values) {
    if (std::fabs(value) > 1e60) continue;  // hundreds of digits add nothing the others do not show
    for (const int32_t decimals : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 17, 20, 25, 40, 41}) {
      ASSERT_EQ(zuv::printed_fixed_decimals(value, decimals), zuv::fixed_decimals(value, decimals))
          << value << " with " << decimals;
    }
  }
}

// Were the quick path to give up on ordinary values, the comparisons above would only test the
// printed path against itself. (From about 15 columns on, an inexact value needs digits past
// its shortest ones, and the printed path takes it.)
TEST(NumberFitPaths, TheQuickPathDecidesOrdinaryValues) {
  std::mt19937_64 random(7);
  int decided = 0, total = 0;
  for (int i = 0; i < 2000; ++i) {
    for (const double value : {std::uniform_real_distribution<double>(-1, 1)(random),
                               std::round(1e6 * std::uniform_real_distribution<double>(-50, 50)(random)) / 1e6,
                               static_cast<double>(random() % 100000)}) {
      for (const int32_t width : {4, 8, 12}) {
        ++total;
        if (value == 0 || zuv::quick_best_fit(value, width)) ++decided;
        if (zuv::quick_fixed_decimals(value, 6)) ++decided;
        ++total;
      }
    }
  }
  EXPECT_GE(decided, total * 999 / 1000) << decided << " of " << total;
}

TEST(NumberFitPaths, HalfwayDigitsAndPlacesPastTheShortestOnes) {
  // 0.1 is 0.1000000000000000055...: past its shortest digits only the exact value tells.
  EXPECT_FALSE(zuv::quick_fixed_decimals(0.1, 30));
  EXPECT_EQ("0.100000000000000005551115123126", zuv::fixed_decimals(0.1, 30));
  // 0.15 is 0.1499999999999999944... and 0.35 is 0.3499999999999999778...: they round down,
  // though their shortest digits end in 5; 2.675 is 2.67499999999999982236431605997495353221893310546875.
  EXPECT_EQ("0.1", zuv::quick_fixed_decimals(0.15, 1).value_or("none"));
  EXPECT_EQ("-0.3", zuv::quick_fixed_decimals(-0.35, 1).value_or("none"));
  EXPECT_EQ("2.67", zuv::quick_fixed_decimals(2.675, 2).value_or("none"));
  EXPECT_EQ("0.3", zuv::quick_fixed_decimals(0.25000000000000006, 1).value_or("none"));
  // 0.125 is exact: halfway, away from zero.
  EXPECT_EQ("0.13", zuv::quick_fixed_decimals(0.125, 2).value_or("none"));
  EXPECT_EQ("-0.13", zuv::quick_fixed_decimals(-0.125, 2).value_or("none"));
  // 1e23 is 99999999999999991611392: its exponent form is 9.99...E22 at 17 digits.
  EXPECT_EQ("9.9999999999999992E22", zuv::best_fit(1e23, 21));
  EXPECT_EQ("1E23", zuv::best_fit(1e23, 12));
}

}  // namespace
