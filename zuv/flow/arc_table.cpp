#include <algorithm>
#include <limits>
#include <new>

#include "zuv/flow/network.h"

namespace zuv::flow {
namespace {

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void ArcTable::reserve(int64_t arcs, int64_t nodes) {
  arcs = std::min(arcs, kMostArcs);
  nodes = std::min(nodes, kMostArcs - 2);
  graph_.reserveArc(static_cast<int>(std::min(arcs + nodes + 1, kMostArcs)));
  graph_.reserveNode(static_cast<int>(nodes + 2));
  ids_.reserve(static_cast<size_t>(nodes));
  cost_.reserve(static_cast<size_t>(arcs));
}

double ArcTable::capacity(int64_t a) const { return capacity_.empty() ? kUnset : capacity_[a]; }

void ArcTable::set_capacity(int64_t a, double value) {
  if (capacity_.empty()) {
    capacity_.reserve(cost_.capacity());  // as many as the arcs expected
    capacity_.assign(cost_.size(), kUnset);
  }
  capacity_[a] = value;
  if (a < sealed_) sealed_intact_ = false;
}

int32_t ArcTable::number(int64_t id) const {
  if (id >= 0 && static_cast<uint64_t>(id) < dense_.size() && dense_[id] >= 0) return dense_[id];
  if (sparse_.empty()) return -1;
  const auto it = sparse_.find(id);
  return it == sparse_.end() ? -1 : it->second;
}

// Small ids are looked up in an array, which grows while the ids are not much sparser than the
// ends of the arcs (4 bytes per possible id); the others in a hash table.
int32_t ArcTable::number_or_add(int64_t id) {
  const int32_t known = number(id);
  if (known >= 0) return known;
  const auto next = static_cast<int32_t>(ids_.size());
  const auto uid = static_cast<uint64_t>(id);
  const uint64_t room = 8 * static_cast<uint64_t>(cost_.size() + 1) + 1024;
  if (uid >= dense_.size() && uid < room) {
    dense_.resize(std::min<uint64_t>(std::max<uint64_t>(uid + 1, 2 * dense_.size()), room), -1);
  }
  ids_.push_back(id);
  if (uid < dense_.size()) {
    dense_[uid] = next;
  } else {
    try {
      sparse_.emplace(id, next);
    } catch (const std::bad_alloc &) {
      ids_.pop_back();
      throw;
    }
  }
  graph_.addNode();  // reserved: ids_ holds as many
  return next;
}

void ArcTable::add(int64_t tail, int64_t head) {
  const size_t nodes = ids_.size(), arcs = cost_.size();
  Graph::Snapshot before(graph_);
  try {
    // Room first, so that nothing below fails halfway: the node arrays for two more.
    if (ids_.capacity() < nodes + 2) ids_.reserve(std::max<size_t>(2 * ids_.capacity(), nodes + 2));
    graph_.reserveNode(static_cast<int>(ids_.capacity()));
    const int32_t t = number_or_add(tail), h = number_or_add(head);
    graph_.addArc(graph_.nodeFromId(t), graph_.nodeFromId(h));
    cost_.push_back(kUnset);
    if (!capacity_.empty()) capacity_.push_back(kUnset);
  } catch (const std::bad_alloc &) {
    for (size_t v = nodes; v < ids_.size(); ++v) {
      const auto uid = static_cast<uint64_t>(ids_[v]);
      if (uid < dense_.size() && dense_[uid] == static_cast<int32_t>(v))
        dense_[uid] = -1;
      else
        sparse_.erase(ids_[v]);
    }
    ids_.resize(nodes);
    before.restore();
    cost_.resize(arcs);
    if (!capacity_.empty()) capacity_.resize(arcs);
    throw;
  }
}

}  // namespace zuv::flow
