// Numbers in a given number of columns: the one rule behind data values (BESTw., w.d,
// qvnumtext) and table cells, so a value in a width shows the same wherever it appears.
#pragma once

#include <cstdint>
#include <string>

namespace zuv {

// The best fit of a number in width columns (width >= 1), not padded: plain notation while it
// shows at least as many significant digits as the exponent form would, else the exponent
// form with as many mantissa digits as fit (1.2346E8, 1.2E-4: no plus sign, no leading zeros
// in the exponent); asterisks when neither fits. Missing values show as ".", "_" or their
// letter; zero as "0". Empty when width < 1.
std::string best_fit(double value, int32_t width);

// A finite number with exactly `decimals` decimals; a value exactly halfway rounds away from
// zero, as by hand (printf would round it to even), and a text of zeros carries no sign.
std::string fixed_decimals(double value, int32_t decimals);

// Drops the trailing zeros of a fraction, and its point when nothing follows it.
std::string without_trailing_zeros(std::string text);

}  // namespace zuv
