/*
 * Tunes the C allocator through mallopt and malloc_trim; the arena cap depends on a nonzero
 * address_space_limit().
 */
#include "zuv/runtime/allocator_arenas.h"

#include <malloc.h>

#include "zuv/kernel/memory_limit.h"

namespace zuv {

bool cap_arenas_under_address_limit() {
  if (address_space_limit() == 0) return false;
  return ::mallopt(M_ARENA_MAX, kArenasUnderAddressLimit) == 1;
}

void give_back_freed_memory() { ::malloc_trim(0); }

}  // namespace zuv
