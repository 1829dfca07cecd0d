#include "zuv/sort/record_sort.h"

#include <algorithm>
#include <cstring>

#include "zuv/sort/key_order.h"

namespace zuv {
namespace {

uint64_t order_at(const uint8_t *record, const RecordKey &key) {
  double v;
  std::memcpy(&v, record + key.offset, sizeof v);
  const uint64_t k = key_order(v);
  return key.descending ? ~k : k;
}

// The position breaks ties, so the plain sort of these is stable.
struct KeyedPosition {
  uint64_t key, position;
  bool operator<(const KeyedPosition &o) const {
    return key != o.key ? key < o.key : position < o.position;
  }
};

}  // namespace

// Every work array is written in full before it is read, so none is zero-filled first. Their
// sizes are those of sort_work_per_record.
std::unique_ptr<uint64_t[]> sort_order(const uint8_t *in, int64_t count, int32_t reclen,
                                       const std::vector<RecordKey> &keys) {
  const size_t n = static_cast<size_t>(count);
  const size_t len = static_cast<size_t>(reclen);
  auto order = std::make_unique_for_overwrite<uint64_t[]>(n);
  if (keys.size() == 1) {
    auto pairs = std::make_unique_for_overwrite<KeyedPosition[]>(n);
    for (size_t i = 0; i < n; ++i) pairs[i] = {order_at(in + i * len, keys[0]), i};
    std::sort(pairs.get(), pairs.get() + n);
    for (size_t i = 0; i < n; ++i) order[i] = pairs[i].position;
  } else {
    const size_t k = keys.size();
    auto table = std::make_unique_for_overwrite<uint64_t[]>(n * k);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < k; ++j) table[i * k + j] = order_at(in + i * len, keys[j]);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.get(), order.get() + n, [&](uint64_t a, uint64_t b) {
      const uint64_t *x = &table[a * k], *y = &table[b * k];
      for (size_t j = 0; j < k; ++j) {
        if (x[j] != y[j]) return x[j] < y[j];
      }
      return a < b;
    });
  }
  return order;
}

void gather_records(const uint8_t *in, int64_t count, int32_t reclen, const uint64_t *order,
                    uint8_t *out) {
  const size_t len = static_cast<size_t>(reclen);
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(out + static_cast<size_t>(i) * len, in + order[i] * len, len);
  }
}

void sort_records(const uint8_t *in, int64_t count, int32_t reclen,
                  const std::vector<RecordKey> &keys, uint8_t *out) {
  gather_records(in, count, reclen, sort_order(in, count, reclen, keys).get(), out);
}

}  // namespace zuv
