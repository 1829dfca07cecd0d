// Numbers as the host reads them from the text of data files and formats.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/missing.h"

namespace zuv {

// A number as a text gives it ("12", "-3.5", "+1e-3"; one sign at most, no infinities, NaNs
// or hexadecimal forms), or a missing value; none otherwise.
inline std::optional<double> parse_numeric(std::string_view text) {
  if (!text.empty() && text[0] == '.' && text.size() <= 2) {
    if (auto m = parse_missing(text)) return m;
  }
  // from_chars takes a minus but no plus: a plus is taken here, and then no second sign.
  const bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || (text[0] == '-' && !plus) || text[0] == '.'))
    return std::nullopt;
  double v = 0;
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
