// The two BLAS routines the kernels use, reached through one replaceable record so that a
// test can stand in for the library, and the floating-point guard around daxpy.
//
// zdaxpyguard and zfpraise serve the kernels inside numeric/ only.
#pragma once

#include <cstdint>

extern "C" {

// Fortran calling convention of the reference library: every argument by address.
struct zblasops {
  void (*daxpy)(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
                const int32_t *incy);
  int32_t (*idamax)(const int32_t *n, const double *x, const int32_t *incx);
};

extern const zblasops zblasref;  // the reference BLAS linked into the module
extern const zblasops *zblas;    // the routines in use; zblasref unless a test replaced it

// y[k*incy] += a*x[k*incx], k < n, through zblas->daxpy. An overflow, division by zero or
// invalid operation inside the call is raised through the host's hook, the first of these
// in that order; the caller's floating-point flags and masks are left as they were.
void zdaxpyguard(int32_t n, double a, const double *x, int32_t incx, double *y, int32_t incy);

// Raises a floating-point exception code through the host record's hook. The host's own hook
// ends the step; a hook that returns lets the computation go on.
void zfpraise(uint32_t code);
}
