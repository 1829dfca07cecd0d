#include "tests/numeric/fp_support.h"

#include <xmmintrin.h>

namespace quarnel_test {

// The flags are raised in MXCSR, where the library's SSE arithmetic raises them; the FE_*
// values are MXCSR's flag bits.
void BlasStandIn::daxpy(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
                        const int32_t *incy) {
  ++state().daxpy_calls;
  zblasref.daxpy(n, a, x, incx, y, incy);
  if (state().raise_flags != 0) {
    _mm_setcsr(_mm_getcsr() | static_cast<unsigned>(state().raise_flags));
  }
}

}  // namespace quarnel_test
