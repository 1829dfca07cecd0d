// Rearranging fixed-length records where they lie, by an order of their positions.
#pragma once

#include <cstdint>

#include "zuv/files/record_positions.h"

namespace zuv {

// The bytes of work memory that arrange_records takes for count records.
inline constexpr uint64_t arrange_work_bytes(int64_t count, int32_t reclen) {
  return static_cast<uint64_t>((count + 63) / 64) * 8 + static_cast<uint64_t>(reclen);
}

// Whether from[0 .. count-1] names each position 0 .. count-1 exactly once.
bool is_permutation(const int32_t *from, int64_t count);

// Place r of the count records of reclen bytes at records takes the record that lay at
// from[r], which must be a permutation. Throws std::bad_alloc, the records as they were, when
// its work memory cannot be had.
void arrange_records(uint8_t *records, int64_t count, int32_t reclen, RecordPositions from);

}  // namespace zuv
