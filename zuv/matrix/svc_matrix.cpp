// The matrix service: qvsweep.
#include <vector>

#include "zuv/matrix/sweep.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {


void svc_sweep(double *a, int32_t pivot, int32_t order, char *status, double *work, double tol) {
  if (a == nullptr || status == nullptr || order <= 0 || pivot < 0 || pivot >= order) {
    Host::current().fail_step("badsweep", {number_arg(pivot), number_arg(order)});
  }
  if (work != nullptr) {
    sweep_packed(a, pivot, order, status, work, tol);
    return;
  }
  std::vector<double> scratch(static_cast<size_t>(order));
  sweep_packed(a, pivot, order, status, scratch.data(), tol);
}

}  // namespace

void install_matrix_services(ServiceTable &t) { t.install<qvservice::qvsweep>(svc_sweep); }

}  // namespace zuv
