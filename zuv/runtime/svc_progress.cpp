// qvprogress: the module says which phase of a BY group begins and, where it counts, how far
// it is; qvprogress_round, for a phase that works in rounds, the round and what it is doing;
// qvprogress_add, from any thread of the phase's work, how much more is done. The start of each
// phase is also a test pause point of that name.
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/progress.h"

namespace zuv {
namespace {

void svc_progress(int32_t phase, int64_t done, int64_t total) {
  if (Host::current().progress().enter(phase, done, total)) pause_point(phase_name(phase));
}

void svc_progress_round(int32_t phase, const qvround *round) {
  if (round != nullptr && Host::current().progress().round(phase, *round)) pause_point(phase_name(phase));
}

void svc_progress_add(int32_t phase, int64_t done) { Host::current().progress().add(phase, done); }

}  // namespace

void install_progress_services(ServiceTable &t) {
  t.install<qvservice::qvprogress>(svc_progress);
  t.install<qvservice::qvprogress_round>(svc_progress_round);
  t.install<qvservice::qvprogress_add>(svc_progress_add);
}

}  // namespace zuv
