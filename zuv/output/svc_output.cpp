// Output delivery services: qvoutmgr, the output-delivery interface of the step.
#include "zuv/output/delivery.h"
#include "zuv/runtime/families.h"

namespace zuv {
namespace {

void *svc_outmgr() { return output_state().interface_handle(); }

}  // namespace

void install_output_services(ServiceTable &t) { t.install<qvservice::qvoutmgr>(svc_outmgr); }

}  // namespace zuv
