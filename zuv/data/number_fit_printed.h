// The number-fit rules worked out with printf at every step: exact in every case, and the
// reference the quick path of number_fit.cpp must match byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace zuv {

std::string printed_best_fit(double value, int32_t width);
std::string printed_fixed_decimals(double value, int32_t decimals);

}  // namespace zuv
