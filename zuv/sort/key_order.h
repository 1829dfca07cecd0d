// The order of sort keys: 8-byte doubles with the host's missing values. A double whose
// exponent bits are all ones is a missing value, ranked by its code byte (bits 40 to 47):
// the special missing value "_" (0xD2) first, then the standard missing value "." (0xD1),
// then .A to .Z (0xBE down to 0xA5); any other code c ranks at 193 - c, so infinities and
// ordinary NaNs (code 0) come after .Z. The code 0xC1 comes after every other missing value.
// Every missing value sorts before every number; numbers sort by value, -0 equal to 0.
#pragma once

#include <cstdint>
#include <cstring>

namespace zuv {

// An unsigned integer whose order is the order of the key.
inline uint64_t key_order(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
    const int code = static_cast<int>((bits >> 40) & 0xFF);
    const int rank = code == 0xD2 ? 1 : code == 0xD1 ? 2 : code == 0xC1 ? 1000 : 193 - code;
    return static_cast<uint64_t>(rank + 100);  // 38 to 1100: below every number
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
