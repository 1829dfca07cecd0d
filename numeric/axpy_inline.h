// The unguarded axpy as an inline loop, for the kernels that run it row after row. Each
// element is (x*a) + y with two roundings, as the reference daxpy computes it: x, and then the
// product, is the first operand, which decides the result of two NaN operands (the first
// one's payload). A plain * or + leaves the compiler free to swap operands, so the operations
// are written out; pairs go through SSE2's packed forms, which round each lane alike.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace znumeric {

#if defined(__SSE2__) && defined(__GNUC__)
inline __m128d axpy_pair(__m128d x, __m128d a, __m128d y) {
  __asm__("mulpd %1, %0" : "+x"(x) : "x"(a));
  __asm__("addpd %1, %0" : "+x"(x) : "x"(y));
  return x;
}

inline double axpy_one(double x, double a, double y) {
  __asm__("mulsd %1, %0" : "+x"(x) : "x"(a));
  __asm__("addsd %1, %0" : "+x"(x) : "x"(y));
  return x;
}
#else
inline double axpy_one(double x, double a, double y) { return x * a + y; }
#endif

inline void axpy_unguarded(double *y, const double *x, int32_t n, double a) {
  if (a == 0.0 || n < 1) return;
  int32_t k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  const __m128d av = _mm_set1_pd(a);
  for (; k + 1 < n; k += 2) _mm_storeu_pd(y + k, axpy_pair(_mm_loadu_pd(x + k), av, _mm_loadu_pd(y + k)));
#endif
  for (; k < n; ++k) y[k] = axpy_one(x[k], a, y[k]);
}

}  // namespace znumeric
