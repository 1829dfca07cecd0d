#include "zuv/files/record_arrange.h"

#include <cstring>
#include <memory>
#include <vector>

namespace zuv {
namespace {

// A record of each cycle moves after the records some places further on are asked for, so the
// random reads of a large file overlap instead of waiting one by one.
constexpr int kReadAhead = 16;
constexpr int32_t kCacheLine = 64;

class Marks {
 public:
  explicit Marks(int64_t count) : words_(static_cast<size_t>((count + 63) / 64)) {}
  bool test(int64_t i) const { return (words_[static_cast<size_t>(i >> 6)] >> (i & 63)) & 1u; }
  void set(int64_t i) { words_[static_cast<size_t>(i >> 6)] |= uint64_t{1} << (i & 63); }

 private:
  std::vector<uint64_t> words_;
};

void prefetch_record(const uint8_t *record, int32_t reclen) {
  for (int32_t b = 0; b < reclen; b += kCacheLine) __builtin_prefetch(record + b);
  __builtin_prefetch(record + reclen - 1);
}

}  // namespace

bool is_permutation(const int32_t *from, int64_t count) {
  Marks seen(count);
  for (int64_t r = 0; r < count; ++r) {
    const int64_t f = from[r];
    if (f < 0 || f >= count || seen.test(f)) return false;
    seen.set(f);
  }
  return true;
}

// Each cycle is followed from its first place, whose record waits aside while the others
// move up one place along the cycle.
void arrange_records(uint8_t *records, int64_t count, int32_t reclen, RecordPositions from) {
  const auto len = static_cast<size_t>(reclen);
  Marks placed(count);
  auto held = std::make_unique_for_overwrite<uint8_t[]>(len);
  const auto at = [&](int64_t i) { return records + static_cast<size_t>(i) * len; };
  const auto source_of = [&](int64_t i) { return static_cast<int64_t>(from[i]); };
  for (int64_t start = 0; start < count; ++start) {
    if (placed.test(start)) continue;
    placed.set(start);
    if (source_of(start) == start) continue;
    std::memcpy(held.get(), at(start), len);
    int64_t ahead = start;
    for (int k = 0; k < kReadAhead && (ahead = source_of(ahead)) != start; ++k) prefetch_record(at(ahead), reclen);
    int64_t place = start;
    for (int64_t source = source_of(place); source != start; source = source_of(place)) {
      if (ahead != start && (ahead = source_of(ahead)) != start) prefetch_record(at(ahead), reclen);
      std::memcpy(at(place), at(source), len);
      placed.set(source);
      place = source;
    }
    std::memcpy(at(place), held.get(), len);
  }
}

}  // namespace zuv
