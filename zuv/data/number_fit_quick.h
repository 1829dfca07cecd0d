// The number-fit rules worked out from a double's shortest round-trip digits, without printf.
// With the side of them the exact value lies on, those digits tell how it rounds at a decimal
// place, except past the last of them when the double's spacing is not finer than the place
// (about 16 significant digits) or at powers of ten out of reach; there the answer is none
// and the caller asks the printed rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuv {

// As best_fit, for a finite nonzero value that is not missing; none when undecided.
std::optional<std::string> quick_best_fit(double value, int32_t width);

// As fixed_decimals, for a finite value; none when undecided.
std::optional<std::string> quick_fixed_decimals(double value, int32_t decimals);

}  // namespace zuv
