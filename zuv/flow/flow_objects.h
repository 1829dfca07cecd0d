// The objects of the graph and flow-solver modules that a step made. A handle is an object's
// address, or for arcs and nodes a number naming the arc set and the position in it; every
// handle that comes back is looked up here before it is used, and what the procedure does not
// free goes with the step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/flow.h"
#include "zuv/flow/network.h"
#include "zuv/runtime/step.h"

namespace zuv::flow {

struct FlowObject {
  virtual ~FlowObject() = default;
};

struct Library : FlowObject {
  zpool *pool = nullptr;
};

struct GraphObject : FlowObject {
  int64_t expected_arcs = 0;
};

struct ArcSet : FlowObject {
  uint32_t serial = 0;
  ArcTable arcs;
  std::vector<Supply> supplies;
  std::unordered_map<int64_t, size_t> supply_of;  // node id -> position in supplies
};

struct Solver : FlowObject {
  int32_t kind = 0;
  Pivot pivot = Pivot::block_search;
  zpool *pool = nullptr;
  bool solved = false;
  uint32_t set_serial = 0;
  FlowAnswer answer;
  std::vector<int64_t> solution;  // positions of the arcs that carry flow
};

class FlowObjects : public StepState {
 public:
  // The objects of the running step; null outside a step.
  static FlowObjects *of_step();

  template <typename T>
  T *make() {
    auto made = std::make_unique<T>();
    T *raw = made.get();
    std::lock_guard<std::mutex> lock(mutex_);
    if constexpr (std::is_same_v<T, ArcSet>) {
      if (last_serial_ >= kLastSerial) return nullptr;
      raw->serial = ++last_serial_;
      sets_[raw->serial] = raw;
    }
    objects_.emplace(raw, std::move(made));
    return raw;
  }

  template <typename T>
  T *find(const void *handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : dynamic_cast<T *>(it->second.get());
  }

  template <typename T>
  bool destroy(const void *handle) {
    std::unique_ptr<FlowObject> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end() || dynamic_cast<T *>(it->second.get()) == nullptr) return false;
    if (auto *set = dynamic_cast<ArcSet *>(it->second.get())) sets_.erase(set->serial);
    doomed = std::move(it->second);
    objects_.erase(it);
    return true;
  }

  // Arc and node handles: the set's serial in bits 40-61, bit 62 for a node, position + 1 below.
  static qvgarc *arc_handle(uint32_t serial, int64_t position);
  static qvgnode *node_handle(uint32_t serial, size_t position);
  // The set and the position a handle names; null when it names none.
  ArcSet *arc(const void *handle, int64_t *position);
  ArcSet *node(const void *handle, size_t *position);
  ArcSet *set_by_serial(uint32_t serial);

 private:
  ArcSet *decode(const void *handle, bool node, uint64_t *position);

  std::mutex mutex_;
  std::unordered_map<const void *, std::unique_ptr<FlowObject>> objects_;
  static constexpr uint32_t kLastSerial = (uint32_t{1} << 22) - 1;
  std::map<uint32_t, ArcSet *> sets_;
  uint32_t last_serial_ = 0;
};

// The largest number of arcs an arc set can name.
inline constexpr int64_t kMostArcs = (int64_t{1} << 40) - 2;

}  // namespace zuv::flow
