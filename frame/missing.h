// The host's missing values as the procedure makes them: NaNs with a code byte.
#pragma once

#include <bit>
#include <cstdint>

// The standard missing value ".".
inline double qrn_standard_missing() { return std::bit_cast<double>(0xFFFFD10000000000ull); }

// The special missing value "_" that empty table cells hold (the argument is not used).
inline double qrn_missing_value(int32_t) { return std::bit_cast<double>(0xFFFFD20000000000ull); }

// True for any value whose exponent bits are all ones: every missing value, NaN or infinity.
inline bool qrn_is_missing(double x) {
  return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
