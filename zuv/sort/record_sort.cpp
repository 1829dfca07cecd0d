#include "zuv/sort/record_sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "zuv/data/key_order.h"
#include "zuv/runtime/invariant.h"

namespace zuv {
namespace {

uint64_t order_at(const uint8_t *record, const RecordKey &key) {
  double v;
  std::memcpy(&v, record + key.offset, sizeof v);
  const uint64_t k = key_order(v);
  return key.descending ? ~k : k;
}

// The keys in order, then the position, which breaks ties: the plain sort of these is stable.
// The keys are held beside the position, so a comparison reads one place in memory; packed,
// as the work memory of a large sort is what its step holds at most.
template <size_t K>
struct [[gnu::packed]] KeyedPosition {
  uint64_t key[K];
  uint32_t position;
  bool operator<(const KeyedPosition &o) const {
    for (size_t j = 0; j < K; ++j) {
      if (key[j] != o.key[j]) return key[j] < o.key[j];
    }
    return position < o.position;
  }
};

// The sorted positions end in the first 4n bytes of the items' own memory: position i is
// written below item i + 1, and item i is read before its first bytes are written.
template <size_t K>
SortOrder order_by(const uint8_t *in, size_t n, size_t len, const std::vector<RecordKey> &keys) {
  using Item = KeyedPosition<K>;
  static_assert(sizeof(Item) == 8 * K + 4 && alignof(Item) == 1);
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(n * sizeof(Item));
  Item *items = std::uninitialized_default_construct_n(reinterpret_cast<Item *>(bytes.get()), n) - n;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < K; ++j) items[i].key[j] = order_at(in + i * len, keys[j]);
    items[i].position = static_cast<uint32_t>(i);
  }
  std::sort(items, items + n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t position = items[i].position;
    std::memcpy(bytes.get() + 4 * i, &position, sizeof position);
  }
  return SortOrder(std::move(bytes));
}

// One key, by a least-significant-digit radix sort of the keyed positions: a counting pass per
// byte of the key from the lowest up, from one half of the work memory into the other, skipping
// a byte that every key shares. Each pass keeps the order of equal bytes, so the order is the
// one the comparison sort of order_by finds, ties in input order.
SortOrder order_by_radix(const uint8_t *in, size_t n, size_t len, const RecordKey &key) {
  using Item = KeyedPosition<1>;
  constexpr int kBytes = 8;
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(2 * n * sizeof(Item));
  Item *from = std::uninitialized_default_construct_n(reinterpret_cast<Item *>(bytes.get()), 2 * n) - 2 * n;
  Item *to = from + n;
  std::vector<size_t> counts(kBytes * 256, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = order_at(in + i * len, key);
    from[i].key[0] = k;
    from[i].position = static_cast<uint32_t>(i);
    for (int b = 0; b < kBytes; ++b) ++counts[static_cast<size_t>(b) * 256 + ((k >> (8 * b)) & 0xff)];
  }
  for (int b = 0; b < kBytes; ++b) {
    size_t *count = counts.data() + static_cast<size_t>(b) * 256;
    if (n == 0 || count[(from[0].key[0] >> (8 * b)) & 0xff] == n) continue;
    size_t at = 0;
    for (int digit = 0; digit < 256; ++digit) at += std::exchange(count[digit], at);
    for (size_t i = 0; i < n; ++i) to[count[(from[i].key[0] >> (8 * b)) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  // The sorted positions into the first 4n bytes: when the items sorted lie there, position i
  // is written below item i + 1, after item i is read.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t position = from[i].position;
    std::memcpy(bytes.get() + 4 * i, &position, sizeof position);
  }
  return SortOrder(std::move(bytes));
}

template <size_t... K>
SortOrder order_by_count(std::index_sequence<K...>, const uint8_t *in, size_t n, size_t len,
                         const std::vector<RecordKey> &keys) {
  SortOrder order(nullptr);
  ((keys.size() == K + 1 ? void(order = order_by<K + 1>(in, n, len, keys)) : void()), ...);
  return order;
}

}  // namespace

SortOrder sort_order(const uint8_t *in, int64_t count, int32_t reclen, const std::vector<RecordKey> &keys) {
  ZUV_INVARIANT(count >= 0 && count <= kMaxSortRecords);
  ZUV_INVARIANT(!keys.empty() && keys.size() <= static_cast<size_t>(kMaxSortKeys));
  for (const RecordKey &key : keys) ZUV_INVARIANT(key.offset >= 0 && key.offset <= reclen - 8);
  if (keys.size() == 1) return order_by_radix(in, static_cast<size_t>(count), static_cast<size_t>(reclen), keys[0]);
  return order_by_count(std::make_index_sequence<kMaxSortKeys>{}, in, static_cast<size_t>(count),
                        static_cast<size_t>(reclen), keys);
}

void gather_records(const uint8_t *in, int64_t count, int32_t reclen, RecordPositions order, uint8_t *out) {
  const size_t len = static_cast<size_t>(reclen);
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(out + static_cast<size_t>(i) * len, in + size_t{order[i]} * len, len);
  }
}

}  // namespace zuv
