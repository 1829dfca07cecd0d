#include "zuv/kernel/kernel_entries.h"
#include "zuv/runtime/host.h"

namespace zuv {

zpool *kernel_pool(qvkernel *k, void *, zpool *parent, int32_t) {
  Host *host = Host::current_or_null();
  if (host == nullptr || host->step() == nullptr || k == nullptr) return nullptr;
  Pool *under = Pool::from(k->parentpool);
  if (under == nullptr || (parent != nullptr && parent != k->parentpool)) return nullptr;
  // The step owns the pool, so it goes with the step if the procedure does not delete it.
  Pool *pool = host->step()->pools().create("kernel pool");
  pool->set_parent(under);
  return pool->iface();
}

}  // namespace zuv
