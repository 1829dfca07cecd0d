/*
 * Packs arc and node handles into numbers, resolves them again, and finds the running step's
 * objects. Arcs and nodes share one path back: decode splits the number and looks the set up by
 * serial under the mutex, then arc or node checks the position against that set's present size.
 */
#include "zuv/flow/flow_objects.h"

#include <atomic>

#include "zuv/runtime/host.h"

namespace zuv::flow {
namespace {

constexpr uint64_t kNodeBit = uint64_t{1} << 62;
constexpr int kSerialShift = 40;
constexpr uint64_t kPositionMask = (uint64_t{1} << kSerialShift) - 1;
constexpr uint64_t kSerialMask = (uint64_t{1} << 22) - 1;

// Changes whenever a step's objects are made or go, so that a thread's cached look-up of the
// running step's objects is never stale.
std::atomic<uint64_t> g_generation{0};

}  // namespace

FlowObjects::FlowObjects() { ++g_generation; }
FlowObjects::~FlowObjects() { ++g_generation; }

FlowObjects *FlowObjects::of_step() {
  Host *host = Host::current_or_null();
  Step *step = host ? host->step() : nullptr;
  if (step == nullptr) return nullptr;
  // Every entry asks, once per arc while a network is built: keep the answer per thread.
  thread_local struct {
    Step *step = nullptr;
    uint64_t generation = 0;
    FlowObjects *objects = nullptr;
  } cache;
  // The address alone is not enough, since a later step may be made where an earlier one lay; the
  // counter tells them apart.
  if (cache.step == step && cache.generation == g_generation.load()) return cache.objects;
  FlowObjects *objects = &step->state<FlowObjects>();
  cache.step = step;
  // Read after the look-up, which may construct the objects and so raise the counter; an earlier
  // value would miss on the next call.
  cache.generation = g_generation.load();
  cache.objects = objects;
  return objects;
}

qvgarc *FlowObjects::arc_handle(uint32_t serial, int64_t position) {
  // Serial 3, position 4 gives 3 * 2^40 + 5; the added 1 keeps the low part from being 0, so a
  // null handle names nothing.
  const uint64_t word = (uint64_t{serial} << kSerialShift) | static_cast<uint64_t>(position + 1);
  return reinterpret_cast<qvgarc *>(static_cast<uintptr_t>(word));
}

qvgnode *FlowObjects::node_handle(uint32_t serial, size_t position) {
  const uint64_t word = kNodeBit | (uint64_t{serial} << kSerialShift) | (position + 1);
  return reinterpret_cast<qvgnode *>(static_cast<uintptr_t>(word));
}

ArcSet *FlowObjects::decode(const void *handle, bool node, uint64_t *position) {
  const auto word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  if (((word & kNodeBit) != 0) != node || (word >> 63) != 0) return nullptr;
  const uint64_t low = word & kPositionMask;
  if (low == 0) return nullptr;
  ArcSet *set = set_by_serial(static_cast<uint32_t>((word >> kSerialShift) & kSerialMask));
  *position = low - 1;
  return set;
}

ArcSet *FlowObjects::arc(const void *handle, int64_t *position) {
  uint64_t p = 0;
  ArcSet *set = decode(handle, false, &p);
  if (set == nullptr || p >= static_cast<uint64_t>(set->arcs.size())) return nullptr;
  *position = static_cast<int64_t>(p);
  return set;
}

ArcSet *FlowObjects::node(const void *handle, size_t *position) {
  uint64_t p = 0;
  ArcSet *set = decode(handle, true, &p);
  if (set == nullptr || p >= set->supplies.size()) return nullptr;
  *position = static_cast<size_t>(p);
  return set;
}

ArcSet *FlowObjects::set_by_serial(uint32_t serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serials are not reused and a freed set's slot stays null, so an old handle cannot reach a
  // newer set.
  return serial < sets_.size() ? sets_[serial] : nullptr;
}

}  // namespace zuv::flow
