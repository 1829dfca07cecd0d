#include "zuv/flow/node_index.h"

#include <algorithm>

namespace zuv::flow {

NodeIndex::NodeIndex(const ArcTable &arcs, const std::vector<Supply> &supplies) {
  const int64_t n = arcs.size();
  if (n == 0 && supplies.empty()) return;
  int64_t low = n > 0 ? arcs.tail[0] : supplies[0].node, high = low;
  for (int64_t a = 0; a < n; ++a) {
    low = std::min({low, arcs.tail[a], arcs.head[a]});
    high = std::max({high, arcs.tail[a], arcs.head[a]});
  }
  for (const Supply &s : supplies) {
    low = std::min(low, s.node);
    high = std::max(high, s.node);
  }
  // An array costs 4 bytes per possible id; worth it while the ids are not much sparser
  // than the ends of the arcs.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  const uint64_t ends = 2 * static_cast<uint64_t>(n) + supplies.size();
  sparse_ = span > 4 * ends + 1024;
  low_ = low;
  if (!sparse_) dense_.assign(span + 1, -1);
  for (int64_t a = 0; a < n; ++a) {
    add(arcs.tail[a]);
    add(arcs.head[a]);
  }
  for (const Supply &s : supplies) add(s.node);
}

void NodeIndex::add(int64_t id) {
  if (!sparse_) {
    int32_t &slot = dense_[static_cast<size_t>(id - low_)];
    if (slot < 0) slot = static_cast<int32_t>(count_++);
    return;
  }
  if (sparse_map_.emplace(id, static_cast<int32_t>(count_)).second) ++count_;
}

}  // namespace zuv::flow
