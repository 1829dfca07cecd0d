// The objects of the graph and flow-solver modules that a step made. A handle is an object's
// address, or for arcs and nodes a number naming the arc set and the position in it; every
// handle that comes back is looked up here before it is used, and what the procedure does not
// free goes with the step.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/flow.h"
#include "zuv/flow/network.h"
#include "zuv/flow/resolving_assignment.h"
#include "zuv/flow/resolving_mincost.h"
#include "zuv/runtime/step.h"

namespace zuv::flow {

struct FlowObject {
  virtual ~FlowObject() = default;
  virtual int kind() const = 0;
};

struct Library : FlowObject {
  static constexpr int kKind = 1;
  int kind() const override { return kKind; }
  zpool *pool = nullptr;
};

struct GraphObject : FlowObject {
  static constexpr int kKind = 2;
  int kind() const override { return kKind; }
  int64_t expected_arcs = 0;
};

struct ArcSet : FlowObject {
  static constexpr int kKind = 3;
  int kind() const override { return kKind; }
  uint32_t serial = 0;
  ArcTable arcs;
  std::vector<Supply> supplies;
  std::unordered_map<int64_t, size_t> supply_of;  // node id -> position in supplies
};

struct Solver : FlowObject {
  static constexpr int kKind = 4;
  int kind() const override { return kKind; }
  int32_t solver_kind = 0;
  Pivot pivot = Pivot::block_search;
  WholeProblem whole;
  // Option 201: assignments and minimum-cost flows are solved on the warm-starting simplex.
  std::unique_ptr<ResolvingAssignment> resolving;
  std::unique_ptr<ResolvingMinCost> resolving_flow;
  zpool *pool = nullptr;
  bool solved = false;
  uint32_t set_serial = 0;
  FlowAnswer answer;  // its arcs with flow are the solution arcs
};

class FlowObjects : public StepState {
 public:
  FlowObjects();
  ~FlowObjects() override;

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
      sets_.resize(raw->serial + 1, nullptr);
      sets_[raw->serial] = raw;
    }
    objects_.emplace(raw, std::move(made));
    return raw;
  }

  template <typename T>
  T *find(const void *handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end() || it->second->kind() != T::kKind) return nullptr;
    return static_cast<T *>(it->second.get());
  }

  template <typename T>
  bool destroy(const void *handle) {
    return take(handle, T::kKind) != nullptr;
  }

  // The object out of the step's objects, to the caller; null when the handle names none of
  // that kind.
  std::unique_ptr<FlowObject> take(const void *handle, int kind = ArcSet::kKind) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end() || it->second->kind() != kind) return nullptr;
    if (kind == ArcSet::kKind) sets_[static_cast<ArcSet *>(it->second.get())->serial] = nullptr;
    std::unique_ptr<FlowObject> taken = std::move(it->second);
    objects_.erase(it);
    return taken;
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
  std::vector<ArcSet *> sets_;  // by serial; null once freed
  uint32_t last_serial_ = 0;
};

}  // namespace zuv::flow
