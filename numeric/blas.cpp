#include "numeric/blas.h"

#include <cfenv>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "base/globals.h"

namespace {

#if defined(__SSE2__)
// The library computes in SSE registers only, so MXCSR alone holds what a call raises; the
// x87 environment is never touched. The flag bits of MXCSR are the FE_* values.
constexpr unsigned kOverflow = FE_OVERFLOW, kDivByZero = FE_DIVBYZERO, kInvalid = FE_INVALID;
constexpr unsigned kWatched = kOverflow | kDivByZero | kInvalid;
constexpr unsigned kMaskBits = 0x1F80;

// Runs the call with every exception masked and the watched flags cleared, then puts the
// caller's word back; returns the watched flags the call raised. Writing MXCSR stalls the
// pipeline, so it is written only when the word differs: usually the caller's inexact flag
// is set already and the call changes nothing.
unsigned guarded_daxpy(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
                       const int32_t *incy) {
  const unsigned saved = _mm_getcsr();
  const unsigned during = (saved & ~kWatched) | kMaskBits;
  if (during != saved) _mm_setcsr(during);
  zblas->daxpy(n, a, x, incx, y, incy);
  const unsigned after = _mm_getcsr();
  if (after != saved) _mm_setcsr(saved);
  return after & kWatched;
}
#else
constexpr unsigned kOverflow = FE_OVERFLOW, kDivByZero = FE_DIVBYZERO, kInvalid = FE_INVALID;

unsigned guarded_daxpy(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
                       const int32_t *incy) {
  fenv_t saved;
  feholdexcept(&saved);
  zblas->daxpy(n, a, x, incx, y, incy);
  const int after = fetestexcept(FE_ALL_EXCEPT);
  fesetenv(&saved);
  return static_cast<unsigned>(after);
}
#endif

}  // namespace

extern "C" {
void daxpy_(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y, const int32_t *incy);
int32_t idamax_(const int32_t *n, const double *x, const int32_t *incx);

const zblasops zblasref = {daxpy_, idamax_};
const zblasops *zblas = &zblasref;

void zfpraise(uint32_t code) { qrn_host->raise(code); }

void zdaxpyguard(int32_t n, double a, const double *x, int32_t incx, double *y, int32_t incy) {
  // The host's hook may end the step, so the caller's environment is back before it runs.
  const unsigned raised = guarded_daxpy(&n, &a, x, &incx, y, &incy);
  if (raised & kOverflow) {
    zfpraise(qvexc_flt_overflow);
  } else if (raised & kDivByZero) {
    zfpraise(qvexc_flt_divide_by_zero);
  } else if (raised & kInvalid) {
    zfpraise(qvexc_flt_invalid);
  }
}
}
