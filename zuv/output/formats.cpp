/*
 * Turns numbers and cells into display text. Missing values leave first, without regard to the
 * width; then the format's code picks a way of writing, and best_fit takes what turns out too wide
 * or has no rule of its own here.
 */
#include "zuv/output/formats.h"

#include <algorithm>

#include "zuv/data/number_fit.h"

namespace zuv {
namespace {

constexpr int kMaxWidth = 32;

}  // namespace

std::string format_number(double value, const NumberFormat &format) {
  if (is_missing(value)) return missing_display_text(value);
  const int width = std::clamp(format.width > 0 ? format.width : kDefaultNumberWidth, 1, kMaxWidth);
  const auto fits = [width](const std::string &s) { return static_cast<int>(s.size()) <= width; };
  if (format.code == kFormatInteger) {
    std::string s = fixed_decimals(value, 0);
    return fits(s) ? s : best_fit(value, width);
  }
  if (format.code == kFormatUpToDecimals) {
    const int decimals = std::clamp(format.decimals, 0, kMaxWidth);
    std::string s = without_trailing_zeros(fixed_decimals(value, decimals));
    return fits(s) ? s : best_fit(value, width);
  }
  if (format.code < 0 && format.decimals >= 0) {
    // Decimals are given up one by one before best_fit is tried: with width 6 and 2 decimals,
    // 12345.678 takes 8 characters, then 7, then fits as 12346.
    for (int decimals = std::min(format.decimals, kMaxWidth); decimals >= 0; --decimals) {
      std::string s = fixed_decimals(value, decimals);
      if (fits(s)) return s;
    }
  }
  return best_fit(value, width);
}

std::string cell_display(const Cell &cell, const NumberFormat &format) {
  if (const double *number = std::get_if<double>(&cell)) return format_number(*number, format);
  return right_trimmed(std::get<std::string>(cell));
}

}  // namespace zuv
