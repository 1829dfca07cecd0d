/*
 * Provides the kernel entries that give a procedure its synchronisation objects, workers and named
 * pools, and installs them beside the transcoder entries. The three entries first check that the
 * call comes from the procedure's thread inside a step, and answer null if not. Objects and
 * workers come from the thread state, pools from the step, and the caller receives only a record
 * or interface of what was made.
 */
#include "zuv/threads/kernel_threads.h"

#include <cstring>

#include "host/threads.h"
#include "zuv/runtime/host.h"
#include "zuv/threads/thread_state.h"
#include "zuv/threads/transcoder.h"
#include "zuv/threads/worker.h"

namespace zuv::threads {
namespace {

// Only the procedure's thread may make objects, workers and pools of the step.
bool on_step_thread() {
  Host *host = Host::current_or_null();
  return host != nullptr && host->step() != nullptr && current_worker() == nullptr;
}

}  // namespace

void *kernel_poolobj(qvkernel *, const void *settings, int32_t, int32_t) {
  if (!on_step_thread()) return nullptr;
  if (settings != nullptr) {
    static const qvsyncspec kZero{};
    // The comparison is by bytes, so a single nonzero byte anywhere in the settings refuses the
    // object; null settings count as all zero.
    if (std::memcmp(settings, &kZero, sizeof kZero) != 0) return nullptr;
  }
  SyncObject *o = thread_state().make_object();
  return o ? o->record() : nullptr;
}

void *kernel_worker(qvkernel *, const void *spec, int32_t, int32_t) {
  if (!on_step_thread() || spec == nullptr) return nullptr;
  qvworkerspec s;
  std::memcpy(&s, spec, sizeof s);
  // The end object is optional, but one that is named must still be live, or no worker is started.
  if (s.start == nullptr || (s.end != nullptr && SyncObject::live(s.end) == nullptr)) return nullptr;
  Worker *w = thread_state().start_worker(s);
  return w ? w->record() : nullptr;
}

zpool *kernel_namedpool(qvkernel *k, const uint32_t *, int32_t, const char *name) {
  if (!on_step_thread() || k == nullptr) return nullptr;
  Pool *under = Pool::from(k->parentpool);
  if (under == nullptr) return nullptr;
  // The step owns the pool, so it goes with the step if the procedure does not destroy it.
  Pool *pool = Host::current().step()->pools().create(name != nullptr ? name : "kernel pool");
  pool->set_parent(under);
  return pool->iface();
}

void install_thread_entries(qvkernel &kernel, qvencoding &encoding) {
  kernel.poolobj = kernel_poolobj;
  kernel.worker = kernel_worker;
  kernel.namedpool = kernel_namedpool;
  encoding.make_input_transcoder = encoding_input_entry;
  encoding.make_result_transcoder = encoding_result_entry;
}

}  // namespace zuv::threads
