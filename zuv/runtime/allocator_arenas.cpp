#include "zuv/runtime/allocator_arenas.h"

#include <malloc.h>
#include <sys/resource.h>

namespace zuv {

bool cap_arenas_under_address_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return ::mallopt(M_ARENA_MAX, kArenasUnderAddressLimit) == 1;
}

}  // namespace zuv
