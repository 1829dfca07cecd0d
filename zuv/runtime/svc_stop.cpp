// qvstoppoint: a place in the module's own long work where the step ends when the run was
// asked to stop.
#include "zuv/runtime/families.h"
#include "zuv/runtime/interrupts.h"

namespace zuv {
namespace {

void svc_stoppoint() { stop_if_asked(); }

}  // namespace

void install_stop_services(ServiceTable &t) { t.install<qvservice::qvstoppoint>(svc_stoppoint); }

}  // namespace zuv
