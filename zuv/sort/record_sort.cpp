#include "zuv/sort/record_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "zuv/sort/key_order.h"

namespace zuv {
namespace {

uint64_t order_at(const uint8_t *record, const RecordKey &key) {
  double v;
  std::memcpy(&v, record + key.offset, sizeof v);
  const uint64_t k = key_order(v);
  return key.descending ? ~k : k;
}

// The keys in order, then the position, which breaks ties: the plain sort of these is stable.
// The keys are held beside the position, so a comparison reads one place in memory.
template <size_t K>
struct KeyedPosition {
  uint64_t key[K];
  uint64_t position;
  bool operator<(const KeyedPosition &o) const {
    for (size_t j = 0; j < K; ++j) {
      if (key[j] != o.key[j]) return key[j] < o.key[j];
    }
    return position < o.position;
  }
};

template <size_t K>
void order_by(const uint8_t *in, size_t n, size_t len, const std::vector<RecordKey> &keys, uint64_t *order) {
  auto items = std::make_unique_for_overwrite<KeyedPosition<K>[]>(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < K; ++j) items[i].key[j] = order_at(in + i * len, keys[j]);
    items[i].position = i;
  }
  std::sort(items.get(), items.get() + n);
  for (size_t i = 0; i < n; ++i) order[i] = items[i].position;
}

template <size_t... K>
void order_by_count(std::index_sequence<K...>, const uint8_t *in, size_t n, size_t len,
                    const std::vector<RecordKey> &keys, uint64_t *order) {
  ((keys.size() == K + 1 ? order_by<K + 1>(in, n, len, keys, order) : void()), ...);
}

}  // namespace

// Every work array is written in full before it is read, so none is zero-filled first. Their
// sizes are those of sort_work_per_record.
std::unique_ptr<uint64_t[]> sort_order(const uint8_t *in, int64_t count, int32_t reclen,
                                       const std::vector<RecordKey> &keys) {
  const size_t n = static_cast<size_t>(count);
  auto order = std::make_unique_for_overwrite<uint64_t[]>(n);
  order_by_count(std::make_index_sequence<kMaxSortKeys>{}, in, n, static_cast<size_t>(reclen), keys, order.get());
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
