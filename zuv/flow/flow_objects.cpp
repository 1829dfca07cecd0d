#include "zuv/flow/flow_objects.h"

#include "zuv/runtime/host.h"

namespace zuv::flow {
namespace {

constexpr uint64_t kNodeBit = uint64_t{1} << 62;
constexpr int kSerialShift = 40;
constexpr uint64_t kPositionMask = (uint64_t{1} << kSerialShift) - 1;
constexpr uint64_t kSerialMask = (uint64_t{1} << 22) - 1;

}  // namespace

FlowObjects *FlowObjects::of_step() {
  Host *host = Host::current_or_null();
  Step *step = host ? host->step() : nullptr;
  return step ? &step->state<FlowObjects>() : nullptr;
}

qvgarc *FlowObjects::arc_handle(uint32_t serial, int64_t position) {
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
  auto it = sets_.find(serial);
  return it == sets_.end() ? nullptr : it->second;
}

}  // namespace zuv::flow
