#include "numeric/blas.h"

#include <cfenv>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "frame/globals.h"

namespace {

// Clears exception flags the caller did not have. The library computes in SSE registers, so
// the flags are cleared in MXCSR directly; feclearexcept, which also rewrites the x87
// environment and costs several times the call of a short daxpy, is needed only when the
// x87 unit holds them too.
void clear_flags(int flags) {
#if defined(__SSE2__)
  _mm_setcsr(_mm_getcsr() & ~static_cast<unsigned>(flags));
  if (fetestexcept(flags) == 0) return;
#endif
  feclearexcept(flags);
}

}  // namespace

extern "C" {
void daxpy_(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
            const int32_t *incy);
int32_t idamax_(const int32_t *n, const double *x, const int32_t *incx);

const zblasops zblasref = {daxpy_, idamax_};
const zblasops *zblas = &zblasref;

void zfpraise(uint32_t code) { qrn_host->raise(code); }

void zdaxpyguard(int32_t n, double a, const double *x, int32_t incx, double *y, int32_t incy) {
  constexpr int watched = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
  // Usually none of the watched flags is set on entry, and a cheap test of the flags before
  // and after the call is enough. Otherwise the whole environment is saved, so that the
  // flags the call raises can be told from the caller's.
  const int before = fetestexcept(FE_ALL_EXCEPT);
  fenv_t saved;
  const bool dirty = (before & watched) != 0;
  if (dirty) {
    fegetenv(&saved);
    feclearexcept(watched);
  }
  zblas->daxpy(&n, &a, x, &incx, y, &incy);
  const int after = fetestexcept(FE_ALL_EXCEPT);
  if (dirty) {
    fesetenv(&saved);
  } else if ((after & ~before) != 0) {
    clear_flags(after & ~before);
  }
  // The host's hook may end the step, so the environment is restored first.
  if (after & FE_OVERFLOW) {
    zfpraise(qvexc_flt_overflow);
  } else if (after & FE_DIVBYZERO) {
    zfpraise(qvexc_flt_divide_by_zero);
  } else if (after & FE_INVALID) {
    zfpraise(qvexc_flt_invalid);
  }
}
}
