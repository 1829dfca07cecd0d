/*
 * Takes zero-filled blocks from the run's first pool, the typed helpers through the one allocator
 * and its checks.
 */
#include "state/runpool.h"

#include "base/objmsg.h"
#include "base/services.h"
#include "host/failure.h"

extern "C" {

void *qrn_run_alloc(qrn_run *run, int64_t count, int64_t size) {
  if (count <= 0 || size <= 0) return nullptr;
  void *block = run->pool->alloc(run->pool, count * size, zpool_zeroed);
  if (block == nullptr) qvfail(qvrc_nomem, 0);
  return block;
}

int32_t *qrn_run_ints(qrn_run *run, int32_t count) {
  return static_cast<int32_t *>(qrn_run_alloc(run, count, sizeof(int32_t)));
}

double *qrn_run_doubles(qrn_run *run, int32_t count) {
  return static_cast<double *>(qrn_run_alloc(run, count, sizeof(double)));
}

// The maximum keeps a 112 left by a stopped group from dropping back to 4.
void qrn_run_warned(qrn_run *run) { run->status = zmax(run->status, 4); }

}  // extern "C"
