// A stable sort of fixed-length records on up to eight double keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuv {

struct RecordKey {
  int32_t offset;   // of the 8-byte double in the record
  bool descending;  // the exact reverse of the ascending order
};

inline constexpr int kMaxSortKeys = 8;

// The positions of the count records of reclen bytes at in, ordered by the keys, the first
// deciding first; records with equal keys keep their input order. Throws std::bad_alloc
// when the work arrays do not fit.
std::unique_ptr<uint64_t[]> sort_order(const uint8_t *in, int64_t count, int32_t reclen,
                                       const std::vector<RecordKey> &keys);

// The bytes of work arrays that sort_order takes per record with that many keys.
inline constexpr uint64_t sort_work_per_record(size_t keys) { return 8 + 8 * (keys + 1); }

// Writes the records at in to out (which must not overlap in) in that order.
void gather_records(const uint8_t *in, int64_t count, int32_t reclen, const uint64_t *order,
                    uint8_t *out);

// Both: the count records at in, sorted, to out.
void sort_records(const uint8_t *in, int64_t count, int32_t reclen,
                  const std::vector<RecordKey> &keys, uint8_t *out);

}  // namespace zuv
