#include "tests/numeric/fp_support.h"

#include <cfenv>

namespace quarnel_test {

void BlasStandIn::daxpy(const int32_t *n, const double *a, const double *x, const int32_t *incx,
                        double *y, const int32_t *incy) {
  ++state().daxpy_calls;
  zblasref.daxpy(n, a, x, incx, y, incy);
  if (state().raise_flags != 0) feraiseexcept(state().raise_flags);
}

}  // namespace quarnel_test
