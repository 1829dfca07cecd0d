// The best fit of a number in a width, the one rule behind BESTw. data values and table cells:
// plain notation while it keeps at least as many significant digits as the exponent form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "host/missing.h"
#include "zuv/data/number_fit.h"

namespace {

// Texts and widths pair by position, so a width added or moved here needs the same change in each
// row; a row left one text short would end in a null pointer.
constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 8, 12};

struct Row {
  double value;
  const char *texts[std::size(kWidths)];  // one for each width above
};

// The rows show where the notation changes. At width 8, 0.000123456 would keep three digits as
// 0.000123, so 1.235E-4 wins with four; at width 12, 0.0000000001 ties with 1E-10 at one digit and
// stays plain. A number too large for both forms fills the width with stars, while one too small
// becomes 0 without a sign.
TEST(NumberFit, ValuesByWidth) {
  const Row rows[] = {
      {123456789, {"*", "**", "1E8", "1E8", "1.2E8", "1.23E8", "1.2346E8", "123456789"}},
      {0.000123456, {"0", "0", "0", "1E-4", "1E-4", "1.2E-4", "1.235E-4", "0.000123456"}},
      {-1.5, {"*", "-2", "-2", "-1.5", "-1.5", "-1.5", "-1.5", "-1.5"}},
      {3.14159265358979, {"3", "3", "3.1", "3.14", "3.142", "3.1416", "3.141593", "3.1415926536"}},
      {1234567890123.0, {"*", "**", "***", "1E12", "1E12", "1.2E12", "1.235E12", "1.2345679E12"}},
      {2.5, {"3", "3", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5"}},  // halfway: away from zero
      {0.125, {"0", "0", "0.1", "0.13", "0.125", "0.125", "0.125", "0.125"}},
      {1e-10, {"0", "0", "0", "0", "1E-10", "1E-10", "1E-10", "0.0000000001"}},
      {-1e-300, {"0", "0", "0", "0", "0", "0", "-1E-300", "-1E-300"}},
      {9.9999999999999, {"*", "10", "10", "10", "10", "10", "10", "10"}},  // rounding carries
      {4.2e250, {"*", "**", "***", "****", "4E250", "4E250", "4.2E250", "4.2E250"}},
      {100000, {"*", "**", "1E5", "1E5", "1E5", "100000", "100000", "100000"}},
      {-0.4, {"0", "0", "0", "-0.4", "-0.4", "-0.4", "-0.4", "-0.4"}},
      {0, {"0", "0", "0", "0", "0", "0", "0", "0"}},
      {-0.0, {"0", "0", "0", "0", "0", "0", "0", "0"}},
      {missing_value(qvmiss_underscore), {"_", "_", "_", "_", "_", "_", "_", "_"}},
      {missing_value(missing_letter_code('Q')), {"Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q"}},
      {std::numeric_limits<double>::infinity(), {".", ".", ".", ".", ".", ".", ".", "."}},
  };
  for (const Row &row : rows) {
    for (size_t i = 0; i < std::size(kWidths); ++i) {
      EXPECT_EQ(row.texts[i], zuv::best_fit(row.value, kWidths[i])) << row.value << " in " << kWidths[i];
    }
  }
}

// Checks only the bounds, not the exact text, so stars pass too. The values reach the largest and
// smallest magnitudes of a double, where exponents take three digits.
TEST(NumberFit, EveryTextFitsItsWidth) {
  for (int width = 1; width <= 32; ++width) {
    for (double v : {7.0, -7.0, 0.001234, 98765.4321, -1.5e-200, 4.2e250, -1.7976931348623157e308, 5e-324}) {
      const std::string text = zuv::best_fit(v, width);
      EXPECT_FALSE(text.empty()) << v << " in " << width;
      EXPECT_LE(text.size(), static_cast<size_t>(width)) << v << " in " << width;
    }
  }
  // Width 0 stands outside the loop because its text is empty, which the loop's first check
  // refuses.
  EXPECT_EQ("", zuv::best_fit(1.0, 0));
}

// 0.0625 and 2.5 are exact in binary, so they are true ties; rounding to even would give 0.062 and
// 2.
TEST(NumberFit, FixedDecimalsRoundHalfwayAwayFromZeroAndDropTheSignOfZero) {
  const struct {
    double value;
    int decimals;
    const char *text;
  } cases[] = {
      {0.0625, 3, "0.063"}, {-0.0625, 3, "-0.063"}, {0.0624999, 3, "0.062"}, {2.5, 0, "3"},
      {-2.5, 0, "-3"},      {-0.0001, 3, "0.000"},  {-0.4, 0, "0"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.text, zuv::fixed_decimals(c.value, c.decimals)) << c.value;
  EXPECT_EQ("1" + std::string(22, '0') + ".00", zuv::fixed_decimals(1e22, 2));  // exact, however long
  EXPECT_EQ("12.5", zuv::without_trailing_zeros("12.500"));
  EXPECT_EQ("12", zuv::without_trailing_zeros("12.000"));
  // With no decimal point, the zeros belong to the whole number and must stay.
  EXPECT_EQ("1200", zuv::without_trailing_zeros("1200"));
}

}  // namespace
