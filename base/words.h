// Eight bytes at a time: word loads from any address (through memcpy, so alignment never
// matters) and the byte position of the first difference inside a word.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace znum {

inline constexpr uint64_t blanks8 = 0x2020202020202020ull;

inline uint64_t load8(const void *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The word holding byte value v in each of its eight bytes.
inline constexpr uint64_t broadcast8(uint8_t v) { return 0x0101010101010101ull * v; }

// Index (0..7) in memory order of the first non-zero byte of x, which must not be 0.
inline int first_byte_set(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(x) / 8;
  } else {
    return std::countl_zero(x) / 8;
  }
}

}  // namespace znum
