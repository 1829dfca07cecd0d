// Numbers as the host reads them from the text of data files and formats.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/missing.h"

namespace zuv {

// The exact value of a plain decimal ("-12.5", "3e-4") whose digits make an integer of at
// most 2^53 and whose power of ten is at most 22 away: both are exact doubles, so the one
// multiplication or division rounds correctly and equals from_chars bit for bit. False,
// with nothing stored, for every other text, which from_chars then reads.
inline bool exact_decimal(std::string_view text, double *out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char *p = text.data(), *end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int significant = 0, exponent = 0, seen = 0;
  auto take = [&](bool fraction) {
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++seen) {
      if (digits == 0 && *p == '0') {
        if (fraction) --exponent;  // a leading zero after the point only shifts the value
        continue;
      }
      if (++significant > 19) return false;
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      if (fraction) --exponent;
    }
    return true;
  };
  if (!take(false)) return false;
  if (p < end && *p == '.') {
    ++p;
    if (!take(true)) return false;
  }
  if (seen == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    int e = 0, n = 0;
    for (; p < end && *p >= '0' && *p <= '9' && n < 4; ++p, ++n) e = e * 10 + (*p - '0');
    if (n == 0) return false;
    exponent += down ? -e : e;
  }
  if (p != end || digits > (uint64_t{1} << 53)) return false;
  double v = static_cast<double>(digits);
  if (digits != 0) {
    if (exponent < -22 || exponent > 22) return false;
    v = exponent < 0 ? v / kPowers[-exponent] : v * kPowers[exponent];
  }
  *out = negative ? -v : v;
  return true;
}

// A number as a text gives it ("12", "-3.5", "+1e-3"; no infinities, NaNs or hexadecimal
// forms), or a missing value; none otherwise.
inline std::optional<double> parse_numeric(std::string_view text) {
  if (!text.empty() && text[0] == '.' && text.size() <= 2) {
    if (auto m = parse_missing(text)) return m;
  }
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.')) return std::nullopt;
  double v = 0;
  if (exact_decimal(text, &v)) return v;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ptr != text.data() + text.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as the nearest one (0 or a subnormal), as strtod gives it;
    // too large is no number.
    const std::string copy(text);
    v = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace zuv
