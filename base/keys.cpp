/*
 * Orders record keys of three types and scans arrays of doubles for NaN or missing values. Values
 * are copied out with memcpy, so keys may lie at unaligned offsets, and the scans test bit
 * patterns because no ordinary comparison tells one NaN from another.
 */
#include "base/keys.h"

#include <cstring>

#include "host/missing.h"

namespace {

constexpr uint64_t mantissa_mask = 0x000FFFFFFFFFFFFFull;

int32_t sign(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

}  // namespace

extern "C" {

int32_t zkeycmp(const void *a, const void *b, int32_t keylen, int32_t keyoff) {
  const char *ka = static_cast<const char *>(a) + keyoff;
  const char *kb = static_cast<const char *>(b) + keyoff;
  if (keylen > 0) {
    const int c = std::memcmp(ka, kb, static_cast<size_t>(keylen));
    return sign(c<0, c> 0);
  }
  if (keylen == 0) {
    int32_t ia, ib;
    std::memcpy(&ia, ka, sizeof ia);
    std::memcpy(&ib, kb, sizeof ib);
    return sign(ia<ib, ia> ib);
  }
  double da, db;
  std::memcpy(&da, ka, sizeof da);
  std::memcpy(&db, kb, sizeof db);
  // Missing values sort first, by rank; then the numbers.
  const bool ma = is_missing(da), mb = is_missing(db);
  // One missing side settles the order here; the last comparison is reached only when neither
  // value is missing.
  if (ma != mb) return ma ? -1 : 1;
  if (ma) {
    const int ra = missing_rank(missing_code(da)), rb = missing_rank(missing_code(db));
    return sign(ra<rb, ra> rb);
  }
  return sign(da<db, da> db);
}

int32_t zanynan(const double *values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // The mantissa test keeps infinities out: they have the same exponent bits but a zero
    // mantissa.
    if ((bits & qvmiss_exponent_bits) == qvmiss_exponent_bits && (bits & mantissa_mask) != 0) return 1;
  }
  return 0;
}

int32_t zanymiss(const double *values, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // Narrower than zanynan: a NaN such as 0x7FF8000000000000 counts there but not here.
    if ((bits & qvmiss_made_bits) == qvmiss_made_bits) return 1;
  }
  return 0;
}

}  // extern "C"
