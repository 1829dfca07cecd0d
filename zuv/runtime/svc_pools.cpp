// Memory pools of a step: qvpoolnew, qvpoolopen, qvpoolrealloc, qvpooldel.
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

zpool *svc_poolnew(zpool *, int64_t, int32_t) { return Host::current().require_step().pools().create()->iface(); }

int32_t svc_poolopen(zpool **out, zpool *, int64_t, int32_t, void *) {
  if (out == nullptr) return -1;
  *out = Host::current().require_step().pools().create()->iface();
  return 0;
}

void *svc_poolrealloc(zpool *p, void *block, int64_t oldsize, int64_t newsize, int32_t flags) {
  Pool *pool = Pool::from(p);
  return pool ? pool->reallocate(block, oldsize, newsize, static_cast<uint32_t>(flags)) : nullptr;
}

void svc_pooldel(zpool *p) {
  Pool *pool = Pool::from(p);
  if (pool == nullptr) return;
  Step &step = Host::current().require_step();
  // The task pool and the host's second pool live as long as the step.
  if (pool == step.task_pool() || pool == step.host_pool()) return;
  if (pool->owner()) pool->owner()->destroy(pool);
}

}  // namespace

void install_pool_services(ServiceTable &t) {
  t.install<qvservice::qvpoolnew>(svc_poolnew);
  t.install<qvservice::qvpoolopen>(svc_poolopen);
  t.install<qvservice::qvpoolrealloc>(svc_poolrealloc);
  t.install<qvservice::qvpooldel>(svc_pooldel);
}

}  // namespace zuv
