// The largest of values over a stretch of controls, in a few reads: within a block of the walks
// from running extremes, across blocks from a table of the blocks' extremes over powers of two.
// A stretch within one block gets the extreme of a part of the block holding it, which still
// bounds it; the walks use it as a bound only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/match/walk.h"

class qrn_stretch_max {
 public:
  using Wide = __int128;

  // One value per control; a control that must not count carries a value below every other.
  void build(std::vector<Wide> values) {
    const auto n = static_cast<int64_t>(values.size()), blocks = n / kQrnWalkBlock + 1;
    up_to_ = values;
    from_ = std::move(values);
    for (int64_t k = 1; k < n; ++k) {
      if (k % kQrnWalkBlock != 0) up_to_[k] = std::max(up_to_[k], up_to_[k - 1]);
    }
    for (int64_t k = n - 2; k >= 0; --k) {
      if ((k + 1) % kQrnWalkBlock != 0) from_[k] = std::max(from_[k], from_[k + 1]);
    }
    table_.assign(1, std::vector<Wide>(static_cast<size_t>(blocks), low()));
    for (int64_t b = 0; b < blocks && b * kQrnWalkBlock < n; ++b) table_[0][b] = from_[b * kQrnWalkBlock];
    for (int64_t span = 2; span <= blocks; span *= 2) {
      const std::vector<Wide> &below = table_.back();
      std::vector<Wide> level(static_cast<size_t>(blocks - span + 1));
      for (size_t b = 0; b < level.size(); ++b) level[b] = std::max(below[b], below[b + span / 2]);
      table_.push_back(std::move(level));
    }
  }

  // At least the largest value of the controls first .. last (first <= last).
  Wide over(int32_t first, int32_t last) const {
    const int64_t bf = first / kQrnWalkBlock, bl = last / kQrnWalkBlock;
    if (bf == bl) return std::min(from_[first], up_to_[last]);
    Wide most = std::max(from_[first], up_to_[last]);
    if (bl - bf >= 2) {
      const int64_t count = bl - bf - 1;
      int level = 0;
      while ((int64_t{2} << level) <= count) ++level;
      const std::vector<Wide> &t = table_[static_cast<size_t>(level)];
      most = std::max({most, t[static_cast<size_t>(bf + 1)], t[static_cast<size_t>(bl - (int64_t{1} << level))]});
    }
    return most;
  }

  // The largest value of the block.
  Wide block(int64_t b) const { return table_[0][static_cast<size_t>(b)]; }

  static Wide low() { return -(Wide{1} << 100); }

 private:
  std::vector<Wide> up_to_, from_;        // per control: the largest in its block up to it, and from it on
  std::vector<std::vector<Wide>> table_;  // per level j, per block b: the largest of blocks b .. b + 2^j - 1
};
