// Fills, scaling, sums, dot products, largest magnitudes and the scaled Euclidean norm.
#include <cmath>

#include "numeric/blas.h"
#include "numeric/kernels.h"

extern "C" {

void zdfill(double value, double *y, int32_t n) {
  for (int32_t k = 0; k < n; ++k) y[k] = value;
}

void zscal(double *y, const double *x, int32_t n, double a) {
  for (int32_t k = 0; k < n; ++k) y[k] = a * x[k];
}

double zdsum(const double *x, int32_t n) {
  // Four partial sums break the dependency chain of one running total.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t k = 0;
  for (; k + 3 < n; k += 4) {
    s0 += x[k];
    s1 += x[k + 1];
    s2 += x[k + 2];
    s3 += x[k + 3];
  }
  for (; k < n; ++k) s0 += x[k];
  return (s0 + s1) + (s2 + s3);
}

double zddot(const double *x, const double *y, int32_t n) {
  double s = 0.0;
  int32_t k = 0;
  for (; k + 1 < n; k += 2) s += x[k] * y[k] + x[k + 1] * y[k + 1];
  if (k < n) s += x[k] * y[k];
  return s;
}

double zddotstride(const double *x, int32_t incx, const double *y, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += x[static_cast<int64_t>(k) * incx] * y[k];
  return s;
}

double zddotavx(const double *x, const double *y, int32_t n) {
  double s = 0.0;
  int32_t k = 0;
  for (; k + 3 < n; k += 4) {
    s += (x[k] * y[k] + x[k + 1] * y[k + 1]) + (x[k + 2] * y[k + 2] + x[k + 3] * y[k + 3]);
  }
  return s + zddot(x + k, y + k, n - k);
}

// Both wide forms share one summation order, so they give the same result.
double zddotavx2(const double *x, const double *y, int32_t n) { return zddotavx(x, y, n); }

double zmaxabs(const double *x, int32_t n) {
  if (n < 1) return 0.0;
  const int32_t one = 1;
  const int32_t i = zblas->idamax(&n, x, &one);  // counted from 1
  return i >= 1 && i <= n ? std::fabs(x[i - 1]) : 0.0;
}

double zmaxabss(const double *x, int32_t incx, int32_t n) {
  if (n < 1) return 0.0;  // an empty vector has no element to read
  double m = std::fabs(x[0]);
  for (int32_t k = 1; k < n; ++k) {
    const double v = std::fabs(x[static_cast<int64_t>(k) * incx]);
    if (v > m) m = v;
  }
  return m;
}

double znrm2(int32_t n, int32_t incx, const double *x) {
  const double m = incx == 1 ? zmaxabs(x, n) : zmaxabss(x, incx, n);
  if (m == 0.0) return 0.0;
  const double c = m > 1.0 ? std::sqrt(m) : m;
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const double v = x[static_cast<int64_t>(k) * incx];
    // Elements negligible beside c, and squares negligible beside 1, add nothing; dividing by
    // the largest magnitude keeps the squares from overflowing or underflowing.
    const double t = std::fabs(v) + c == c ? 0.0 : v / m;
    if (1.0 + t != 1.0) s += t * t;
  }
  return m * std::sqrt(s);
}
}
