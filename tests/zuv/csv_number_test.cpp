// The numbers of the CSV files the host writes: to_chars' shortest text appended to a line, and
// the missing values' symbols.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/missing.h"
#include "zuv/data/csv_number.h"

namespace {

// The expected text comes straight from the standard library. to_chars writes no terminating zero,
// so the string is built from the start of the buffer to the returned end; 32 bytes exceed the 24
// characters of the longest shortest text of a double.
std::string shortest_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(CsvNumber, EveryNumberIsToCharsShortestText) {
  std::vector<double> values;
  for (int k = 1; k <= 1000; ++k) values.push_back(k);
  // A fixed seed keeps the drawn values the same from run to run, so a failure can be repeated.
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) {
    values.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(random));
    values.push_back(std::round(std::uniform_real_distribution<double>(-50, 50)(random) * 1e6) / 1e6);
  }
  for (double v : {9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 1e300, 5e-324, 0.5, 1.5, 1e-7}) values.push_back(v);
  const size_t positive = values.size();
  // The count is taken before the loop because the loop appends to the same vector; bounding it by
  // size() would never end.
  for (size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  for (const double v : values) {
    if (v == 0) continue;
    // The text already in the string must survive: the number is appended after it, as after an
    // earlier value of a line.
    std::string out = "x,";
    zuv::append_csv_number(out, v);
    ASSERT_EQ("x," + shortest_text(v), out) << v;
  }
  EXPECT_EQ("1e+05", zuv::csv_number(100000));  // shorter than 100000
  EXPECT_EQ("10000", zuv::csv_number(10000));   // as short: plain
  EXPECT_EQ("-1.2e+07", zuv::csv_number(-12000000));
}

TEST(CsvNumber, ZeroAndMissingValues) {
  EXPECT_EQ("0", zuv::csv_number(0.0));
  EXPECT_EQ("0", zuv::csv_number(-0.0));
  EXPECT_EQ(".", zuv::csv_number(missing_value(qvmiss_dot)));
  EXPECT_EQ("._", zuv::csv_number(missing_value(qvmiss_underscore)));
  EXPECT_EQ(".K", zuv::csv_number(missing_value(missing_letter_code('K'))));
}

}  // namespace
