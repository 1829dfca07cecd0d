// The quick reading of plain decimals gives std::from_chars' double, bit for bit, and its end,
// and leaves every other form to it.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "zuv/data/quick_decimal.h"

namespace {

void expect_as_from_chars(const std::string &text) {
  double quick = 0, general = 0;
  const char *end = text.data() + text.size();
  const char *stop = zuv::quick_decimal(text.data(), end, quick);
  ASSERT_NE(nullptr, stop) << text;
  const auto r = std::from_chars(text.data(), end, general);
  EXPECT_EQ(r.ptr, stop) << text;
  EXPECT_EQ(0, std::memcmp(&quick, &general, sizeof quick)) << text << ": " << quick << " against " << general;
}

TEST(QuickDecimal, PlainDecimalsReadAsFromCharsReadsThem) {
  for (const char *text : {"0", "-0", "-0.0", "007", "1.", "-12.", "14.11681", "-0.714136", "1000000", "12abc", "3.25,",
                           "123456789012345", "99999999999999.9", "0.00000000000001", "900719925474.099"}) {
    expect_as_from_chars(text);
  }
  // Random ones of up to 15 digits, any number of them after the point.
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const int whole = 1 + static_cast<int>(random() % 8), places = static_cast<int>(random() % 8);
    for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
    if (places > 0) text += '.';
    for (int k = 0; k < places; ++k) text += static_cast<char>('0' + random() % 10);
    expect_as_from_chars(text);
    if (HasFailure()) return;
  }
}

TEST(QuickDecimal, OtherFormsAreLeftToTheGeneralConversion) {
  for (const char *text : {"1.5e3", "2E-4", "5.e", "-", "-.5", "1234567890123456", "0.1234567890123456", "abc", ""}) {
    double v = 0;
    EXPECT_EQ(nullptr, zuv::quick_decimal(text, text + std::strlen(text), v)) << text;
  }
}

}  // namespace
