// The order of sort keys: 8-byte doubles with the host's missing values (host/missing.h).
// Every missing value sorts before every number, missing values by missing_rank; numbers
// sort by value, -0 equal to 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/missing.h"

namespace zuv {

// An unsigned integer whose order is the order of the key.
inline uint64_t key_order(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (is_missing(value)) {
    return static_cast<uint64_t>(missing_rank(missing_code(value)) + 100);  // 38 to 1100: below every number
  }
  if (value == 0.0) bits = 0;
  return (bits >> 63) != 0 ? ~bits : bits | 0x8000000000000000ull;
}

// -1, 0 or 1 as a sorts before, with or after b.
inline int compare_keys(double a, double b) {
  const uint64_t x = key_order(a), y = key_order(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace zuv
