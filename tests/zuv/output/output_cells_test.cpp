// Cells: missing values as output.json and the listing write them, right blanks and valid text.
#include <gtest/gtest.h>

#include <limits>

#include "zuv/output/cells.h"

namespace {

TEST(OutputCells, MissingValuesAreWrittenByTheirCode) {
  EXPECT_EQ(".", zuv::missing_json_text(missing_value(qvmiss_dot)));
  EXPECT_EQ("_", zuv::missing_json_text(missing_value(qvmiss_underscore)));
  EXPECT_EQ(".A", zuv::missing_json_text(missing_value(missing_letter_code('A'))));
  EXPECT_EQ(".Z", zuv::missing_json_text(missing_value(missing_letter_code('Z'))));
  EXPECT_EQ("Z", zuv::missing_display_text(missing_value(missing_letter_code('Z'))));
  // The listing and the report show "_" as an empty cell and keep the dot.
  EXPECT_EQ("", zuv::missing_display_text(missing_value(qvmiss_underscore)));
  EXPECT_EQ(".", zuv::missing_display_text(missing_value(qvmiss_dot)));
  // A value that is not a host missing value is ".".
  EXPECT_EQ(".", zuv::missing_json_text(std::numeric_limits<double>::quiet_NaN()));
}

TEST(OutputCells, TextsLoseRightBlanksAndInvalidBytes) {
  EXPECT_EQ("ab c", zuv::right_trimmed(std::string("ab c  \0\0 ", 9)));
  EXPECT_EQ("", zuv::right_trimmed("   "));
  EXPECT_EQ("caf\xC3\xA9", zuv::valid_utf8("caf\xC3\xA9"));
  EXPECT_EQ("caf\xEF\xBF\xBD!", zuv::valid_utf8("caf\xE9!"));            // a Latin-1 byte
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", zuv::valid_utf8("\xC0\xAF"));    // an overlong form
  EXPECT_EQ("x\xEF\xBF\xBD\xEF\xBF\xBD", zuv::valid_utf8("x\xE2\x82"));  // cut short: each byte
  EXPECT_EQ(4u, zuv::display_width("caf\xC3\xA9"));
}

}  // namespace
