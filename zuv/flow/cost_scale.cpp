#include "zuv/flow/cost_scale.h"

#include <algorithm>
#include <cmath>

namespace zuv::flow {

double cost_scale(double largest, int64_t nodes) {
  if (!(largest > 0)) return 1.0;
  const double room = std::ldexp(1.0, 58) / (static_cast<double>(nodes) + 1.0);
  // The largest power of two s with largest * s <= room that a double can hold.
  const int exponent = std::clamp(std::ilogb(room) - std::ilogb(largest), -1000, 1023);
  double scale = std::ldexp(1.0, exponent);
  while (largest * scale > room) scale /= 2;
  while (scale < std::ldexp(1.0, 1023) && largest * scale * 2 <= room) scale *= 2;
  return scale;
}

int64_t scaled_cost(double cost, double scale) { return std::isnan(cost) ? 0 : std::llround(cost * scale); }

}  // namespace zuv::flow
