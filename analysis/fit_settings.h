// How the propensity-score fit drives the optimiser: its settings, and when the fit has
// converged. Kept apart from the fit so that the tests and benchmarks that fit a logistic
// regression in memory use the same, with nothing of the procedure's state.
#pragma once

#include <cstdint>

#include "numeric/nrridge.h"

extern "C" {

// The optimiser's settings for a fit of k parameters.
znropts qrn_fit_optimiser(int32_t k);

// The relative change of every parameter within which the fit has converged.
inline constexpr double qrn_fit_tolerance = 1e-6;

// 1 go on, 0 converged: every one of the k parameters changed by at most tol relative to the
// larger of its last two values (absolutely, where both are about 0). A change that is not a
// number is no convergence.
int32_t qrn_fit_converged(const double *parm, const double *prev, int32_t k, double tol);

}  // extern "C"
