#include "zuv/kernel/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// Room for the messages and records of a failed step, and some of the results' writing.
constexpr size_t kReserveBytes = size_t{4} << 20;

std::atomic<void *> g_reserve{nullptr};

// The new-handler: the allocation that failed still fails (a retry would spend the reserve on
// whatever asked, leaving nothing for the failure's own handling).
void give_back_and_fail() {
  release_memory_reserve();
  note_out_of_memory();
  throw std::bad_alloc();
}

}  // namespace

void hold_memory_reserve() {
  std::set_new_handler(give_back_and_fail);
  if (g_reserve.load(std::memory_order_acquire) != nullptr) return;
  void *block = std::malloc(kReserveBytes);
  void *none = nullptr;
  if (block != nullptr && !g_reserve.compare_exchange_strong(none, block, std::memory_order_acq_rel)) std::free(block);
}

void note_out_of_memory() {
  if (Host *host = Host::current_or_null()) host->note_out_of_memory();
}

bool release_memory_reserve() {
  void *block = g_reserve.exchange(nullptr, std::memory_order_acq_rel);
  std::free(block);
  return block != nullptr;
}

}  // namespace zuv
