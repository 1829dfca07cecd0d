// Dense numbers 0..count-1 for the sparse node ids of a network, in order of first appearance
// (arc tails and heads in creation order, then supply nodes). Ids that lie close together are
// looked up in an array, others in a hash table.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zuv/flow/network.h"

namespace zuv::flow {

class NodeIndex {
 public:
  NodeIndex(const ArcTable &arcs, const std::vector<Supply> &supplies);

  int64_t count() const { return count_; }
  int32_t operator()(int64_t id) const {
    if (!sparse_) return dense_[static_cast<size_t>(id - low_)];
    return sparse_map_.at(id);
  }

 private:
  void add(int64_t id);

  bool sparse_ = false;
  int64_t low_ = 0;
  int64_t count_ = 0;
  std::vector<int32_t> dense_;
  std::unordered_map<int64_t, int32_t> sparse_map_;
};

}  // namespace zuv::flow
