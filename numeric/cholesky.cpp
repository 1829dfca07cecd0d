// Cholesky rows and the triangular solves with the packed factor.
#include <cmath>

#include "numeric/factor.h"
#include "numeric/kernels.h"

namespace {

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

}  // namespace

extern "C" {

double zcholrow(int32_t k, double *L, double tol) {
  if (k < 0) return 0.0;
  double *rowk = L + rowstart(k);
  double s = 0.0;
  for (int32_t i = 0; i <= k; ++i) {
    const double *rowi = L + rowstart(i);
    s = rowk[i] - zddot(rowi, rowk, i);
    if (i < k) {
      rowk[i] = rowi[i] == 0.0 ? 0.0 : s / rowi[i];
    } else {
      // Written as "not above": a NaN pivot is rejected like a non-positive one.
      rowk[k] = s > tol ? std::sqrt(s) : 0.0;
    }
  }
  return s;
}

void zfsolve(int32_t n, const double *L, double *x) {
  for (int32_t i = 0; i < n; ++i) {
    const double *row = L + rowstart(i);
    x[i] = row[i] == 0.0 ? 0.0 : (x[i] - zddot(x, row, i)) / row[i];
  }
}

void zbsolve(int32_t n, const double *L, double *x) {
  for (int32_t j = n - 1; j >= 0; --j) {
    const double d = L[rowstart(j) + j];
    if (d == 0.0) {
      x[j] = 0.0;
      continue;
    }
    // Up column j of the packed triangle: element (k, j) for k = j+1, j+2, ...
    double s = 0.0;
    int64_t at = rowstart(j + 1) + j;
    for (int32_t k = j + 1; k < n; at += k + 1, ++k) s += L[at] * x[k];
    x[j] = (x[j] - s) / d;
  }
}
}
