// The axpy family: short vectors inline, long in-place ones through the guarded daxpy; and
// the unguarded form for watched runs. The inline elements take the daxpy's operand order
// (axpy_one), so the result of two NaN operands does not depend on how a build commutes.
#include <cstring>

#include "numeric/axpy_inline.h"
#include "numeric/blas.h"
#include "numeric/kernels.h"

extern "C" {

void zaxpy(double *y, const double *x, int32_t n, double a) {
  if (a == 0.0 || n < 1) return;
  if (n <= 2) {
    y[0] = znumeric::axpy_one(x[0], a, y[0]);
    if (n == 2) y[1] = znumeric::axpy_one(x[1], a, y[1]);
    return;
  }
  zdaxpyguard(n, a, x, 1, y, 1);
}

void zaxpyu(double *y, const double *x, int32_t n, double a) { znumeric::axpy_unguarded(y, x, n, a); }

void zaxpyix(double *y, const double *x, int32_t incx, int32_t n, double a) {
  if (a == 0.0 || n < 1) return;
  if (n <= 2) {
    y[0] = znumeric::axpy_one(x[0], a, y[0]);
    if (n == 2) y[1] = znumeric::axpy_one(x[incx], a, y[1]);
    return;
  }
  zdaxpyguard(n, a, x, incx, y, 1);
}

void zaxpyiy(double *y, int32_t incy, const double *x, int32_t n, double a) {
  if (a == 0.0 || n < 1) return;
  if (n <= 2) {
    y[0] = znumeric::axpy_one(x[0], a, y[0]);
    if (n == 2) y[incy] = znumeric::axpy_one(x[1], a, y[incy]);
    return;
  }
  zdaxpyguard(n, a, x, 1, y, incy);
}

void zaxpy3(double *z, const double *y, const double *x, int32_t n, double a) {
  if (z == y) {
    zaxpy(z, x, n, a);
    return;
  }
  if (n < 1) return;
  if (a == 0.0) {
    if (n > 12) {
      std::memmove(z, y, static_cast<size_t>(n) * sizeof(double));
    } else {
      for (int32_t k = 0; k < n; ++k) z[k] = y[k];
    }
    return;
  }
  for (int32_t k = 0; k < n; ++k) z[k] = znumeric::axpy_one(x[k], a, y[k]);
}

void zaxpyto(double *dst, const double *src, const double *v, int32_t n, double a) {
  if (n < 1) return;
  if (a == 0.0) {
    if (dst != src) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(double));
    return;
  }
  for (int32_t k = 0; k < n; ++k) dst[k] = v[k] * a + src[k];
}
}
