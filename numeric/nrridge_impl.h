// The steps of the Newton-Raphson optimiser, shared by its source files.
#pragma once

#include <cstdint>

#include "numeric/nrridge.h"

extern "C" {

// Start checks; each returns znr_infeasible or 0.
int32_t znrrbndinit(znropts *opts, znrwork *work);
int32_t znrrlininit(znropts *opts, znrwork *work);
// The Hessian of the free directions into fac, packed.
void znrrredhess(znropts *opts, znrwork *work);
// Adds the ridge for factor ridge to fac's diagonal; returns the pivot tolerance.
double znrrridgeadd(znrwork *work, znropts *opts, double ridge);
// The Newton direction from fac's factor; gather is n doubles of scratch in bound mode.
void znrrstep(znropts *opts, znrwork *work, double *step, double *gather);
// The step length accepted along step, parm and fval left at the result; 0 when no step was
// taken, -1 when no acceptable step was found after a trial objective that is not a number
// (parm is back at xprev in both cases, unless a blocking constraint was added at once).
double znrrlinesrch(void *context, znropts *opts, znrwork *work, const double *step, double *ridge, znrobjfn objfn);
void znrraddcon(znropts *opts, znrwork *work, int32_t q, double *ridge);
void znrrdropcon(znropts *opts, znrwork *work, int32_t q, double *ridge);
}
