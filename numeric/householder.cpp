// Householder reflectors kept in the rows of a packed upper triangle.
#include "numeric/factor.h"
#include "numeric/kernels.h"

namespace {

inline double *reflector(double *V, int64_t k, int64_t n) { return V + k * n - k * (k - 1) / 2; }
inline const double *reflector(const double *V, int64_t k, int64_t n) { return V + k * n - k * (k - 1) / 2; }

}  // namespace

extern "C" {

int32_t zhhgen(double *A, double *V, double *beta, int32_t k, int32_t s, int32_t n) {
  double *x = A + static_cast<int64_t>(k) * s;
  const int32_t len = n - k;
  const double c = zmaxabss(x, s, len);
  if (c == 0.0) {
    *beta = 0.0;
    return 1;
  }
  double *v = reflector(V, k, n);
  // v = x/c: scaled so that the norm can neither overflow nor underflow.
  zdfill(0.0, v, len);
  zaxpyix(v, x, s, len, 1.0 / c);
  double d = znrm2(len, 1, v);
  for (int32_t i = 0; i < len; ++i) x[static_cast<int64_t>(i) * s] = 0.0;
  const double e = v[0];
  if (e <= 0.0) d = -d;
  // Adding the norm with the sign of v[0] avoids cancellation in v[0].
  v[0] = e + d;
  *beta = d * (d + e);
  x[0] = -(c * d);
  return 0;
}

int32_t zhhapp(double *y, const double *V, int32_t k, double beta, int32_t s, int32_t n) {
  if (beta == 0.0) return 1;
  const double *v = reflector(V, k, n);
  double *z = y + static_cast<int64_t>(k) * s;
  const double t = zddotstride(z, s, v, n - k);
  zaxpyiy(z, s, v, n - k, -t / beta);
  return 0;
}
}
