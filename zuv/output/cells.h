// Cells of output tables: 8-byte numbers (the host's missing values among them) and texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "host/missing.h"

namespace zuv {

// A number cell holds the raw double that the bound storage held; a text cell the exact bytes
// of its column's length.
using Cell = std::variant<double, std::string>;

// Missing values are the host's (host/missing.h): a number whose exponent bits are all
// ones counts as missing, as the writers test it.

// How a missing number is written in output.json: ".", "_" or ".A" to ".Z"; an infinity or a
// NaN that is not a host missing value is written as ".".
std::string missing_json_text(double value);
// How a missing number is shown in the listing and the report: ".", the letter alone, or
// nothing for "_", which tables hold in the cells a statistic has no place in.
std::string missing_display_text(double value);

// A text without its right blanks (a NUL counts as a blank: unwritten fixed-width fields hold them).
std::string right_trimmed(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, so that output.json
// and the report always hold valid text.
std::string valid_utf8(std::string_view text);

// Characters a text takes on a fixed-width line (UTF-8 code points).
size_t display_width(std::string_view text);

}  // namespace zuv
