// The matrix service: qvsweep.
#include <memory>
#include <new>

#include "zuv/kernel/memory_limit.h"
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
  // The sweep has no failure of its own: scratch it cannot have ends the step.
  std::unique_ptr<double[]> scratch;
  if (fits_in_memory(static_cast<uint64_t>(order), sizeof(double))) {
    scratch.reset(new (std::nothrow) double[static_cast<size_t>(order)]);
  }
  if (scratch == nullptr) fail_step_out_of_memory();
  sweep_packed(a, pivot, order, status, scratch.get(), tol);
}

}  // namespace

void install_matrix_services(ServiceTable &t) { t.install<qvservice::qvsweep>(svc_sweep); }

}  // namespace zuv
