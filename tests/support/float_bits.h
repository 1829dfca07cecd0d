// Helpers of the tests that compare floating-point results bit for bit: the bits of values,
// and SSE's exception flags set as a caller would have them.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include <xmmintrin.h>

namespace zuv::test {

inline std::vector<uint64_t> bits_of(const double *v, int32_t n) {
  std::vector<uint64_t> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(std::bit_cast<uint64_t>(v[i]));
  return out;
}

// MXCSR's six exception flags set to `flags`, its masks and rounding left as they are.
inline void set_sse_flags(unsigned flags) { _mm_setcsr((_mm_getcsr() & ~0x3Fu) | flags); }

}  // namespace zuv::test
