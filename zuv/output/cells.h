// Cells of output tables: 8-byte numbers (the host's missing values among them) and texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zuv {

// A number cell holds the raw double that the bound storage held; a text cell the exact bytes
// of its column's length.
using Cell = std::variant<double, std::string>;

// The host's missing values are NaNs with a code byte at bits 40 to 47: 0xD1 the standard
// missing value ".", 0xD2 the special missing value "_", 0xBE down to 0xA5 the letters A to Z.
inline constexpr uint64_t kStandardMissingBits = 0xFFFFD10000000000ull;
inline constexpr uint64_t kSpecialMissingBits = 0xFFFFD20000000000ull;

double standard_missing();
double special_missing();
double letter_missing(char letter);  // 'A' to 'Z'

// A number whose exponent bits are all ones counts as missing: every host missing value, and
// infinities and NaNs alike, as the writers test it.
bool is_missing_number(double value);

// How a missing number is written in output.json: ".", "_" or ".A" to ".Z"; an infinity or a
// NaN that is not a host missing value is written as ".".
std::string missing_json_text(double value);
// How a missing number is shown in the listing and the report: ".", "_" or the letter alone.
std::string missing_display_text(double value);

// A text without its right blanks (a NUL counts as a blank: unwritten fixed-width fields hold them).
std::string right_trimmed(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, so that output.json
// and the report always hold valid text.
std::string valid_utf8(std::string_view text);

// Characters a text takes on a fixed-width line (UTF-8 code points).
size_t display_width(std::string_view text);

}  // namespace zuv
