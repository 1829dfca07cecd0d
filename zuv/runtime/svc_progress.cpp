// qvprogress: the module says which phase of a BY group begins and, where it counts, how far
// it is. The start of each phase is also a test pause point of that name.
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/progress.h"

namespace zuv {
namespace {

void svc_progress(int32_t phase, int64_t done, int64_t total) {
  if (Host::current().progress().enter(phase, done, total)) pause_point(phase_name(phase));
}

}  // namespace

void install_progress_services(ServiceTable &t) { t.install<qvservice::qvprogress>(svc_progress); }

}  // namespace zuv
