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

void gather(const uint8_t *in, int32_t reclen, const uint64_t *order, int64_t count, uint8_t *out) {
  const size_t len = static_cast<size_t>(reclen);
  for (int64_t i = 0; i < count; ++i) std::memcpy(out + static_cast<size_t>(i) * len, in + order[i] * len, len);
}

}  // namespace

void sort_records(const uint8_t *in, int64_t count, int32_t reclen,
                  const std::vector<RecordKey> &keys, uint8_t *out) {
  const size_t n = static_cast<size_t>(count);
  const size_t len = static_cast<size_t>(reclen);
  std::vector<uint64_t> order(n);
  if (keys.size() == 1) {
    // (key, position) pairs: the position breaks ties, so the plain sort is stable.
    std::vector<std::pair<uint64_t, uint64_t>> pairs(n);
    for (size_t i = 0; i < n; ++i) pairs[i] = {order_at(in + i * len, keys[0]), i};
    std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < n; ++i) order[i] = pairs[i].second;
  } else {
    const size_t k = keys.size();
    std::vector<uint64_t> table(n * k);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < k; ++j) table[i * k + j] = order_at(in + i * len, keys[j]);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
      const uint64_t *x = &table[a * k], *y = &table[b * k];
      for (size_t j = 0; j < k; ++j) {
        if (x[j] != y[j]) return x[j] < y[j];
      }
      return a < b;
    });
  }
  gather(in, reclen, order.data(), count, out);
}

}  // namespace zuv
