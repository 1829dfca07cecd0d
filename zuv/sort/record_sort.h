// A stable sort of fixed-length records on up to eight double keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "zuv/files/record_positions.h"

namespace zuv {

struct RecordKey {
  int32_t offset;   // of the 8-byte double in the record
  bool descending;  // the exact reverse of the ascending order
};

inline constexpr int kMaxSortKeys = 8;
// Positions are held in 4 bytes, so a sort takes at most this many records.
inline constexpr int64_t kMaxSortRecords = std::numeric_limits<uint32_t>::max();

// The order of a sort, in the memory in which it was found.
class SortOrder {
 public:
  explicit SortOrder(std::unique_ptr<uint8_t[]> bytes) : bytes_(std::move(bytes)) {}
  RecordPositions positions() const { return RecordPositions(bytes_.get()); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

// The order of the count records (at most kMaxSortRecords) of reclen bytes at in by the keys
// (1 to kMaxSortKeys), the first deciding first; records with equal keys keep their input
// order. Throws std::bad_alloc when the work memory does not fit.
SortOrder sort_order(const uint8_t *in, int64_t count, int32_t reclen, const std::vector<RecordKey> &keys);

// The bytes of work memory that sort_order takes per record with that many keys: the keys and
// a 4-byte position, which then hold the order; twice that with one key, whose radix sort
// passes them from one half of its memory to the other.
inline constexpr uint64_t sort_work_per_record(size_t keys) { return keys == 1 ? 2 * (8 + 4) : 8 * keys + 4; }

// Writes the records at in to out (which must not overlap in) in that order.
void gather_records(const uint8_t *in, int64_t count, int32_t reclen, RecordPositions order, uint8_t *out);

}  // namespace zuv
