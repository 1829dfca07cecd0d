// Number formats of output cells, as writers give them and templates choose them:
//   code 0   an integer in the width;
//   code 99  the best fit in the width (zuv/data/number_fit.h, the rule data values share);
//   code 6   at most `decimals` decimals in the width, trailing zeros dropped;
//   no code, a width and decimals: fixed decimals in the width.
// A number that does not fit its format falls back to the best fit in the same width.
#pragma once

#include <cstdint>
#include <string>

#include "zuv/output/cells.h"

namespace zuv {

struct NumberFormat {
  int32_t code = -1;      // -1: none given
  int32_t width = 0;      // 0: none given
  int32_t decimals = -1;  // -1: none given
  bool given() const { return code >= 0 || width > 0 || decimals >= 0; }
  bool operator==(const NumberFormat &) const = default;
};

inline constexpr int32_t kFormatInteger = 0;
inline constexpr int32_t kFormatUpToDecimals = 6;
inline constexpr int32_t kFormatBestFit = 99;
inline constexpr int32_t kDefaultNumberWidth = 12;  // the best fit of a column without a format

// The text of a number (not padded), at most the format's width; missing values as shown.
std::string format_number(double value, const NumberFormat &format);
// The text of a cell: a formatted number, or a text without its right blanks.
std::string cell_display(const Cell &cell, const NumberFormat &format);

}  // namespace zuv
