// Cells: host missing values, right blanks and valid text.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "zuv/output/cells.h"

namespace {

TEST(OutputCells, MissingValuesAreKnownByTheirCodeByte) {
  EXPECT_EQ(zuv::kStandardMissingBits, std::bit_cast<uint64_t>(zuv::standard_missing()));
  EXPECT_EQ(zuv::kSpecialMissingBits, std::bit_cast<uint64_t>(zuv::special_missing()));
  EXPECT_EQ(".", zuv::missing_json_text(zuv::standard_missing()));
  EXPECT_EQ("_", zuv::missing_json_text(zuv::special_missing()));
  EXPECT_EQ(".A", zuv::missing_json_text(zuv::letter_missing('A')));
  EXPECT_EQ(".Z", zuv::missing_json_text(zuv::letter_missing('Z')));
  EXPECT_EQ("Z", zuv::missing_display_text(zuv::letter_missing('Z')));
  // Any exponent of all ones counts as missing; a value that is not a host missing value is ".".
  EXPECT_TRUE(zuv::is_missing_number(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(zuv::is_missing_number(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(".", zuv::missing_json_text(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(zuv::is_missing_number(std::numeric_limits<double>::max()));
  EXPECT_FALSE(zuv::is_missing_number(-0.0));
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
