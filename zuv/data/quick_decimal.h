// The common numbers of data files (-0.714136, 14.11681, 1000000) read without the general
// conversion: at most 15 digits with at most 22 after the point make two exact doubles, and
// their correctly rounded quotient is the correctly rounded value of the text, the double
// std::from_chars gives.
#pragma once

#include <cstdint>

namespace zuv {

// Reads [-]digits[.digits] from p up to the first byte that is none of these; that byte's
// place, or nullptr when the text is not of this form (an exponent, too many digits, no
// digit before the point), for the general conversion to read instead.
inline const char *quick_decimal(const char *p, const char *end, double &value) {
  static constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == '-';
  const char *q = p + (negative ? 1 : 0);
  uint64_t whole = 0;
  const char *first = q;
  while (q < end && static_cast<unsigned>(*q - '0') < 10) whole = whole * 10 + static_cast<unsigned>(*q++ - '0');
  int digits = static_cast<int>(q - first), places = 0;
  if (digits == 0) return nullptr;
  if (q < end && *q == '.') {
    const char *fraction = ++q;
    while (q < end && static_cast<unsigned>(*q - '0') < 10) whole = whole * 10 + static_cast<unsigned>(*q++ - '0');
    places = static_cast<int>(q - fraction);
    digits += places;
  }
  if (digits > 15 || (q < end && (*q == 'e' || *q == 'E'))) return nullptr;
  const double magnitude = places == 0 ? static_cast<double>(whole) : static_cast<double>(whole) / kPowersOf10[places];
  value = negative ? -magnitude : magnitude;
  return q;
}

}  // namespace zuv
