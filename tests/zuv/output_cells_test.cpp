// Cells: host missing values, right blanks and valid text.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "zuv/output/cells.h"

namespace {

// The bit patterns of the standard and the special missing value.
constexpr uint64_t kStandardMissingBits = 0xFFFFD10000000000ull;
constexpr uint64_t kSpecialMissingBits = 0xFFFFD20000000000ull;

TEST(OutputCells, MissingValuesAreKnownByTheirCodeByte) {
  EXPECT_EQ(kStandardMissingBits, std::bit_cast<uint64_t>(zuv::missing_value(zuv::kMissingDot)));
  EXPECT_EQ(kSpecialMissingBits, std::bit_cast<uint64_t>(zuv::missing_value(zuv::kMissingUnderscore)));
  EXPECT_EQ(".", zuv::missing_json_text(zuv::missing_value(zuv::kMissingDot)));
  EXPECT_EQ("_", zuv::missing_json_text(zuv::missing_value(zuv::kMissingUnderscore)));
  EXPECT_EQ(".A", zuv::missing_json_text(zuv::missing_value(zuv::missing_letter_code('A'))));
  EXPECT_EQ(".Z", zuv::missing_json_text(zuv::missing_value(zuv::missing_letter_code('Z'))));
  EXPECT_EQ("Z", zuv::missing_display_text(zuv::missing_value(zuv::missing_letter_code('Z'))));
  // Any exponent of all ones counts as missing; a value that is not a host missing value is ".".
  EXPECT_TRUE(zuv::is_missing(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(zuv::is_missing(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(".", zuv::missing_json_text(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(zuv::is_missing(std::numeric_limits<double>::max()));
  EXPECT_FALSE(zuv::is_missing(-0.0));
}

TEST(OutputCells, TextsLoseRightBlanksAndInvalidBytes) {
  EXPECT_EQ("ab c", zuv::right_trimmed(std::string("ab c  \0\0 ", 9)));
  EXPECT_EQ("", zuv::right_trimmed("   "));
  EXPECT_EQ("caf\xC3\xA9", zuv::valid_utf8("caf\xC3\xA9"));
  EXPECT_EQ("caf\xEF\xBF\xBD!", zuv::valid_utf8("caf\xE9!"));                  // a Latin-1 byte
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", zuv::valid_utf8("\xC0\xAF"));          // an overlong form
  EXPECT_EQ("x\xEF\xBF\xBD\xEF\xBF\xBD", zuv::valid_utf8("x\xE2\x82"));  // cut short: each byte
  EXPECT_EQ(4u, zuv::display_width("caf\xC3\xA9"));
}

}  // namespace
