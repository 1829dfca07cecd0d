/*
 * Fixes the optimiser's settings and tests convergence parameter by parameter, going on at the
 * first that still moves.
 */
#include "analysis/fit_settings.h"

#include <cmath>

extern "C" {

znropts qrn_fit_optimiser(int32_t k) {
  znropts opts{};
  opts.nparm = k;
  opts.maxiter = 40;
  opts.noexpand = 1;
  opts.tol = 1e-10;
  opts.maxridge = 4096;
  opts.ridge0 = 0.0625;
  opts.ridgefac = 16;
  return opts;
}

int32_t qrn_fit_converged(const double *parm, const double *prev, int32_t k, double tol) {
  for (int32_t j = 0; j < k; ++j) {
    const double m = std::fmax(std::fabs(parm[j]), std::fabs(prev[j]));
    // From 2.0 to 2.000001, r is about 5e-7; two zeros would otherwise give 0/0.
    const double r = m > 1.491668147e-150 ? std::fabs(parm[j] - prev[j]) / m : std::fabs(parm[j] - prev[j]);
    if (!(r <= tol)) return 1;
  }
  return 0;
}

}  // extern "C"
