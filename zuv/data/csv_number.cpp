#include "zuv/data/csv_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/missing.h"
#include "zuv/data/shortest_digits.h"

namespace zuv {
namespace {

// The digits as std::to_chars lays them out: plain (12.5, 0.00125, 1200) unless the exponent
// form (1.2e+07, 1e-07) is shorter.
char *laid_out(char *out, bool negative, const ShortestDigits &s) {
  if (negative) *out++ = '-';
  const int n = s.count, p = s.exponent;
  const int plain = p >= n - 1 ? p + 1 : p >= 0 ? n + 1 : n + 1 - p;
  const int exponent_digits = std::abs(p) >= 100 ? 3 : 2;
  if (plain <= n + (n > 1 ? 1 : 0) + 2 + exponent_digits) {
    if (p < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = -1; i > p; --i) *out++ = '0';
      for (int i = 0; i < n; ++i) *out++ = s.digits[i];
    } else {
      for (int i = 0; i <= p; ++i) *out++ = i < n ? s.digits[i] : '0';
      if (n > p + 1) {
        *out++ = '.';
        for (int i = p + 1; i < n; ++i) *out++ = s.digits[i];
      }
    }
    return out;
  }
  *out++ = s.digits[0];
  if (n > 1) {
    *out++ = '.';
    for (int i = 1; i < n; ++i) *out++ = s.digits[i];
  }
  *out++ = 'e';
  *out++ = p < 0 ? '-' : '+';
  const int magnitude = std::abs(p);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

void append_csv_number(std::string &out, double value) {
  if (is_missing(value)) {
    const char c = missing_symbol(value);
    out += '.';
    if (c != '.') out += c;
    return;
  }
  char text[32];
  // Whole numbers that a double holds exactly (ids, counts, years) in plain digits, never in the
  // exponent form that shortest digits would pick for 100000; the sign of a zero kept.
  constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53
  if (std::fabs(value) <= kLargestExactWhole && value == std::trunc(value)) {
    if (value == 0 && std::signbit(value)) out += '-';
    out.append(text, std::to_chars(text, text + sizeof text, static_cast<int64_t>(value)).ptr);
    return;
  }
  ShortestDigits s;
  // Values of up to nine decimals, as data sets mostly hold, without the general conversion.
  char *end = short_decimal_digits(std::fabs(value), s) ? laid_out(text, std::signbit(value), s)
                                                        : std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

}  // namespace zuv
