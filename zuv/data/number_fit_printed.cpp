#include "zuv/data/number_fit_printed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/missing.h"
#include "zuv/data/number_fit.h"

namespace zuv {
namespace {

// Digits printed beyond the last one shown, enough to tell an exact halfway case: a double
// has at most 17 significant digits, and its exact decimal expansion ends long before
// 40 further places in every case that can be halfway.
constexpr int32_t kGuardDigits = 41;

// The longest mantissa fraction tried: more than a double's precision.
constexpr int32_t kMostMantissaDecimals = 16;

// snprintf of one number with a precision, into a text of the size it needs.
std::string printed(char conversion, int32_t precision, double value) {
  const char format[] = {'%', '.', '*', conversion, '\0'};
  const int n = std::snprintf(nullptr, 0, format, precision, value);
  std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
  std::snprintf(s.data(), s.size() + 1, format, precision, value);
  return s;
}

// printf rounds a value exactly halfway to the even neighbour; a halfway case has exactly one
// more digit, a 5, and nothing after it. The next double away from zero then rounds away from
// zero by either rule.
double halfway_away(double value, int32_t digits, char conversion) {
  const std::string exact = printed(conversion, digits + kGuardDigits, value);
  const size_t end = conversion == 'f' ? exact.size() : exact.find('E');
  if (end == std::string::npos || end < static_cast<size_t>(kGuardDigits)) return value;
  const size_t next = end - kGuardDigits;  // the digit after the last one shown
  if (exact[next] != '5' || exact.find_first_not_of('0', next + 1) < end) return value;
  return std::nextafter(value, std::signbit(value) ? -HUGE_VAL : HUGE_VAL);
}

std::string unsigned_zero(std::string s) {
  if (!s.empty() && s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

int significant_digits(const std::string &s) {
  int n = 0;
  bool leading = true;
  for (const char c : s) {
    if (c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') leading = false;
    if (!leading) ++n;
  }
  return n;
}

bool fits(const std::string &s, int32_t width) { return static_cast<int32_t>(s.size()) <= width; }

// Plain notation with as many decimals as the width leaves, fewer when rounding carries into
// a new digit; none when the integer part alone is too wide.
std::string plain_form(double value, int32_t width) {
  const int32_t sign = std::signbit(value) ? 1 : 0;
  const double magnitude = std::fabs(value);
  int32_t decimals = width - sign - 2;  // "0." before the fraction
  if (magnitude >= 1) {
    const int32_t integer_digits = static_cast<int32_t>(printed_fixed_decimals(magnitude, 0).size());
    if (integer_digits + sign > width) return std::string();
    decimals = width - sign - integer_digits - 1;
  }
  for (decimals = std::max(decimals, 0);; --decimals) {
    std::string s = without_trailing_zeros(printed_fixed_decimals(value, decimals));
    if (fits(s, width)) return s;
    if (decimals == 0) return std::string();
  }
}

// The exponent form with the most mantissa decimals that fit, as in -1.2346E8.
std::string exponent_form(double value, int32_t width) {
  for (int32_t decimals = std::min(width, kMostMantissaDecimals); decimals >= 0; --decimals) {
    const std::string e_form = printed('E', decimals, halfway_away(value, decimals, 'E'));  // -1.2346E+08
    const size_t e = e_form.find('E');
    const std::string s =
        without_trailing_zeros(e_form.substr(0, e)) + "E" + std::to_string(std::stoi(e_form.substr(e + 1)));
    if (fits(s, width)) return s;
  }
  return std::string();
}

}  // namespace

std::string printed_fixed_decimals(double value, int32_t decimals) {
  return unsigned_zero(printed('f', decimals, halfway_away(value, decimals, 'f')));
}

std::string printed_best_fit(double value, int32_t width) {
  if (width < 1) return std::string();
  if (is_missing(value)) return std::string(1, missing_symbol(value));
  if (value == 0) return "0";
  const std::string plain = plain_form(value, width);
  const std::string exponent = exponent_form(value, width);
  if (!plain.empty() && (exponent.empty() || significant_digits(plain) >= significant_digits(exponent))) return plain;
  if (!exponent.empty()) return exponent;
  return std::string(static_cast<size_t>(width), '*');
}

}  // namespace zuv
