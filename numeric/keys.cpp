/*
 * Compares two records by one key field, and scans arrays of doubles for NaNs or missing values.
 * The sign of keylen selects the key's form: raw bytes when positive, a 32-bit integer when zero,
 * a double when negative. Double keys are classed by bit pattern first, because a NaN has no order
 * under the floating-point comparison.
 */
#include "numeric/keys.h"

#include <cstring>

namespace {

constexpr uint64_t exponent_mask = 0x7FF0000000000000ull;
constexpr uint64_t mantissa_mask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t top16_mask = 0xFFFF000000000000ull;

// Copied bytewise, so the key need not be aligned within the record.
uint64_t bits_at(const void *record, int32_t offset) {
  uint64_t bits;
  std::memcpy(&bits, static_cast<const char *>(record) + offset, sizeof bits);
  return bits;
}

// Where a double key sorts: every missing value in a class of its own ranked by code, then
// the keys of code 0xC1 (all equal), then the numbers.
struct KeyRank {
  int cls;   // 0 missing, 1 code 0xC1, 2 number
  int rank;  // among missing values
};

KeyRank rank_of(uint64_t bits) {
  // Only the exponent is tested, so infinities are ranked below the numbers too: their code is 0,
  // their rank 193.
  if ((bits & exponent_mask) != exponent_mask) return {2, 0};
  const int code = static_cast<int>((bits >> 40) & 0xFF);
  switch (code) {
    case 0xD2: return {0, 1};  // "_"
    case 0xD1: return {0, 2};  // the standard missing value
    case 0xC1: return {1, 0};
    // A higher code sorts earlier: 0xFE gives -61, 0xBE gives 3.
    default: return {0, 193 - code};
  }
}

int32_t sign(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

}  // namespace

extern "C" {

int32_t zkeycmp(const void *a, const void *b, int32_t keylen, int32_t keyoff) {
  const char *ka = static_cast<const char *>(a) + keyoff;
  const char *kb = static_cast<const char *>(b) + keyoff;
  if (keylen > 0) {
    const int c = std::memcmp(ka, kb, static_cast<size_t>(keylen));
    return sign(c < 0, c > 0);
  }
  if (keylen == 0) {
    int32_t ia, ib;
    std::memcpy(&ia, ka, sizeof ia);
    std::memcpy(&ib, kb, sizeof ib);
    return sign(ia < ib, ia > ib);
  }
  const uint64_t ba = bits_at(a, keyoff);
  const uint64_t bb = bits_at(b, keyoff);
  const KeyRank ra = rank_of(ba);
  const KeyRank rb = rank_of(bb);
  if (ra.cls != rb.cls) return sign(ra.cls < rb.cls, true);
  if (ra.cls == 0) return sign(ra.rank < rb.rank, ra.rank > rb.rank);
  if (ra.cls == 1) return 0;
  // Only finite values get here, so the comparison is a total order, with -0 equal to +0.
  double da, db;
  std::memcpy(&da, &ba, sizeof da);
  std::memcpy(&db, &bb, sizeof db);
  return sign(da < db, da > db);
}

int32_t zanynan(const double *values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // The mantissa test leaves infinities out.
    if ((bits & exponent_mask) == exponent_mask && (bits & mantissa_mask) != 0) return 1;
  }
  return 0;
}

int32_t zanymiss(const double *values, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // Narrower than zanynan: a NaN starting 0x7FF8 or 0xFFF8 does not count.
    if ((bits & top16_mask) == top16_mask) return 1;
  }
  return 0;
}

}  // extern "C"
