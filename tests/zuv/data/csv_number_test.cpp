// The numbers of the CSV files the host writes: whole numbers in plain digits, every other
// number in to_chars' shortest text, missing values as their symbols; each reads back bit-equal.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/missing.h"
#include "zuv/data/csv_number.h"
#include "zuv/data/number_text.h"

namespace {

// Gives the reference text for numbers that are not written in plain whole digits. The returned
// pointer marks the end, since to_chars adds no terminating zero.
std::string shortest_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Copies out the bit pattern, because comparing doubles with == would take 0 and -0 as equal and
// would miss a sign lost in writing or reading.
uint64_t bits(double value) {
  uint64_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

TEST(CsvNumber, WholeNumbersPlainOthersShortestAndEachReadsBackBitEqual) {
  // Up to 2^53 every whole number is exactly a double, and up to there whole numbers are written
  // in plain digits: 1e15 gives sixteen digits, while 1e16 lies beyond and takes the shorter
  // exponent form.
  const double two53 = 9007199254740992.0;
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {1e5, "100000"},
      {2e5, "200000"},
      {-42, "-42"},
      {1e15, "1000000000000000"},
      {two53, "9007199254740992"},
      {-two53, "-9007199254740992"},
      {two53 + 2, "9007199254740994"},  // past 2^53: shortest digits, which are plain here
      {1e16, "1e+16"},
      {1e22, "1e+22"},
      {-12000000, "-12000000"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {missing_value(qvmiss_dot), "."},
      {missing_value(qvmiss_underscore), "._"},
      {missing_value(missing_letter_code('A')), ".A"},
      {missing_value(missing_letter_code('Z')), ".Z"},
  };
  for (const auto &c : cases) {
    const std::string text = zuv::csv_number(c.value);
    EXPECT_EQ(c.text, text) << c.value;
    const auto back = zuv::parse_numeric(text);
    // Must stop the test when the text is not read as a number, since the next line takes the
    // value out of the optional.
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(bits(c.value), bits(*back)) << text;
  }
}

TEST(CsvNumber, FractionsAreToCharsShortestTextAndWholeNumbersReadBack) {
  std::vector<double> values;
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) {
    values.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(random));
    values.push_back(std::round(std::uniform_real_distribution<double>(-50, 50)(random) * 1e6) / 1e6);
    // Spreads the values over many magnitudes: the exponent runs from -100 to 99, so there are
    // tiny fractions as well as whole numbers far beyond 2^53.
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(1, 2)(random), int(random() % 200) - 100));
  }
  for (double v : {0.5, 1.5, 1e-7, 1e300, 123456.5}) values.push_back(v);
  for (const double v : values) {
    for (const double x : {v, -v}) {
      std::string out = "x,";
      zuv::append_csv_number(out, x);
      const std::string text = out.substr(2);
      // Picks the expected form by the same rule the table above shows: 1000000 must be plain
      // digits although to_chars' shortest text is 1e+06, whereas 123456.5 and 1e300 must match
      // the shortest text. The bound also keeps the cast to int64_t in range.
      if (std::trunc(x) == x && std::fabs(x) <= 9007199254740992.0) {
        char digits[32];
        EXPECT_EQ(std::string(digits, std::to_chars(digits, digits + sizeof digits, int64_t(x)).ptr), text);
      } else {
        ASSERT_EQ(shortest_text(x), text) << x;
      }
      ASSERT_EQ(bits(x), bits(*zuv::parse_numeric(text))) << text;
    }
  }
  EXPECT_EQ("10000", zuv::csv_number(10000));
  EXPECT_EQ("1000000", zuv::csv_number(1e6));
}

TEST(CsvNumber, DecimalsAsDataHoldThemAreToCharsShortestText) {
  // One to nine decimals at every magnitude from below 10^-3, where the exponent form begins
  // to be shorter, to past 2^23, where nine decimals no longer tell a double.
  std::vector<double> values = {0.001,      0.002,        0.0012,      0.000999,       0.0001,    0.00010001,
                                0.000099,   0.0000999999, 0.00012,     0.000100000001, 8388607.5, 8388607.123,
                                8388608.25, 0.999999999,  1.000000001, 123.000000001};
  std::mt19937_64 random(12);
  for (int i = 0; i < 20000; ++i) {
    const int places = 1 + static_cast<int>(random() % 9);
    // The power runs from 10^-6 to about 1.6e7, so the draws fall on both sides of 2^23 and of the
    // change to the exponent form.
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-6, 7.2)(random));
    // Scaling, rounding and dividing back gives the double nearest a short decimal: 0.123456 with
    // two places goes through 12.3456 and 12 to 0.12.
    values.push_back(std::round(magnitude * std::pow(10.0, places)) / std::pow(10.0, places));
  }
  for (const double v : values) {
    for (const double x : {v, -v}) {
      // Rounding can leave a whole number, such as 0 from 0.00002 with one place. Those follow the
      // plain digits rule, not the shortest text, so they are passed over.
      if (std::trunc(x) == x) continue;
      ASSERT_EQ(shortest_text(x), zuv::csv_number(x)) << x;
    }
  }
}

TEST(CsvNumber, WrittenInPlaceWithinItsRoom) {
  // Values of every layout: whole, plain with a point at each place, leading zeros, trailing
  // zeros, the exponent form with two and three digits, the longest texts, missing values.
  const double values[] = {-9007199254740992.0,
                           12345678901234567e-16,
                           1.2345678901234567,
                           123456789.01234567,
                           1234567890123456.7,
                           0.0001234567890123456,
                           1e-5,
                           1.2345678901234567e-300,
                           -2.2250738585072014e-308,
                           72057594037927928.0,
                           1.5e300,
                           -0.1,
                           missing_value(qvmiss_dot),
                           missing_value(missing_letter_code('Q'))};
  // Paired with the values by position, so both lists must change together. Some texts differ from
  // the literals: near 1.2e15 doubles are 0.25 apart, so 1234567890123456.7 is held as .75, and
  // the text ending in .8 reads back to the same double.
  const char *texts[] = {"-9007199254740992",
                         "1.2345678901234567",
                         "1.2345678901234567",
                         "123456789.01234567",
                         "1234567890123456.8",
                         "0.0001234567890123456",
                         "1e-05",
                         "1.2345678901234568e-300",
                         "-2.2250738585072014e-308",
                         "72057594037927928",
                         "1.5e+300",
                         "-0.1",
                         ".",
                         ".Q"};
  for (size_t c = 0; c < std::size(values); ++c) {
    const double v = values[c];
    // Sixteen bytes past the promised room act as a guard. They are filled with a character no
    // number's text contains, so a write beyond the room shows.
    char buffer[zuv::kCsvNumberRoom + 16];
    std::memset(buffer, '#', sizeof buffer);
    const char *end = zuv::write_csv_number(buffer, v);
    const std::string text(static_cast<const char *>(buffer), end);
    EXPECT_EQ(texts[c], text);
    // Checks the guard alone; bytes between the end of the text and the end of the room may be
    // overwritten without failing the test.
    for (size_t i = zuv::kCsvNumberRoom; i < sizeof buffer; ++i) ASSERT_EQ('#', buffer[i]) << text;
    if (!is_missing(v)) {
      EXPECT_EQ(bits(v), bits(*zuv::parse_numeric(text))) << text;
    }
  }
}

}  // namespace
