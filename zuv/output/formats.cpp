#include "zuv/output/formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zuv {
namespace {

constexpr int kMaxWidth = 32;

std::string printed(const char *format, int decimals, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, decimals, value);
  return buffer;
}

// A number with a fixed count of decimals; a value exactly halfway rounds away from zero,
// as tables of statistics round, not to even.
std::string fixed(double value, int decimals) {
  const std::string exact = printed("%.*f", decimals + 40, value);
  const size_t point = exact.find('.');
  if (point != std::string::npos && exact[point + 1 + decimals] == '5' &&
      exact.find_first_not_of('0', point + 2 + decimals) == std::string::npos) {
    value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
  }
  return printed("%.*f", decimals, value);
}

// Drops trailing zeros of a fraction, and its point when nothing follows it.
std::string without_trailing_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// "-0" and "-0.000" show a sign that no digit carries.
std::string without_negative_zero(std::string s) {
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

int significant_digits(const std::string &s) {
  int n = 0;
  bool leading = true;
  for (const char c : s) {
    if (c < '0' || c > '9') continue;
    if (c != '0') leading = false;
    if (!leading) ++n;
  }
  return n;
}

// The exponent form in a width, with as many mantissa decimals as fit, as in 1.2346E8.
std::string exponent_form(double value, int width) {
  for (int decimals = std::min(width, 16); decimals >= 0; --decimals) {
    const std::string printed_e = printed("%.*e", decimals, value);  // as in -1.2346e+08
    const size_t e = printed_e.find('e');
    std::string s = without_trailing_zeros(printed_e.substr(0, e)) + "E" +
                    std::to_string(std::stoi(printed_e.substr(e + 1)));
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return std::string(static_cast<size_t>(width), '*');
}

}  // namespace

std::string best_fit(double value, int width) {
  width = std::clamp(width, 1, kMaxWidth);
  if (value == 0) return "0";
  const int sign = value < 0 ? 1 : 0;
  const double magnitude = std::fabs(value);
  const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  // The plain form is kept unless it shows fewer significant digits than the exponent form
  // would, and fewer than three.
  const int exponent_digits =
      std::max(1, width - sign - 1 - static_cast<int>(("E" + std::to_string(exponent)).size()));
  const int wanted = std::min(exponent_digits, 3);
  int decimals = std::max(0, width - sign - std::max(1, exponent + 1) - 1);
  for (; decimals >= 0; --decimals) {
    const std::string s = fixed(value, decimals);
    if (static_cast<int>(s.size()) > width) continue;  // rounding carried into a new digit
    if (significant_digits(s) < wanted) break;
    return without_negative_zero(without_trailing_zeros(s));
  }
  return exponent_form(value, width);
}

std::string format_number(double value, const NumberFormat &format) {
  if (is_missing(value)) return missing_display_text(value);
  const int width = std::clamp(format.width > 0 ? format.width : kDefaultNumberWidth, 1, kMaxWidth);
  const auto fits = [width](const std::string &s) { return static_cast<int>(s.size()) <= width; };
  if (format.code == kFormatInteger) {
    std::string s = without_negative_zero(fixed(value, 0));
    return fits(s) ? s : best_fit(value, width);
  }
  if (format.code == kFormatUpToDecimals) {
    const int decimals = std::clamp(format.decimals, 0, kMaxWidth);
    std::string s = without_negative_zero(without_trailing_zeros(fixed(value, decimals)));
    return fits(s) ? s : best_fit(value, width);
  }
  if (format.code < 0 && format.decimals >= 0) {
    for (int decimals = std::min(format.decimals, kMaxWidth); decimals >= 0; --decimals) {
      std::string s = without_negative_zero(fixed(value, decimals));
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
