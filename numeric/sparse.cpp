#include "numeric/sparse.h"

#include <cmath>

#include "base/keys.h"
#include "numeric/axpy_inline.h"

namespace {

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

}  // namespace

extern "C" {

double zddotsp(const int32_t *idx, const double *val, int32_t nnz, const double *y) {
  double s = 0.0;
  for (int32_t r = 0; r < nnz;) {
    const int32_t j = idx[r];
    const double p = val[r] * y[j];
    // The pair's other element: its product when it is an entry too, else a zero that leaves
    // p as it is (and s as it is, when p is a zero: s is never -0).
    if ((j & 1) == 0 && r + 1 < nnz && idx[r + 1] == j + 1) {
      s += p + val[r + 1] * y[j + 1];
      r += 2;
    } else {
      s += p;
      r += 1;
    }
  }
  return s;
}

int32_t zsyrpksu(const int32_t *idx, const double *val, int32_t nnz, double w, double *A) {
  if (w == 0.0 || zanymiss(&w, 1) || (nnz > 0 && zanymiss(val, static_cast<uint64_t>(nnz)))) return 0;
  for (int32_t r = 0; r < nnz; ++r) {
    if (!std::isfinite(w * val[r])) return -1;
  }
  for (int32_t r = 0; r < nnz; ++r) {
    const int32_t i = idx[r];
    const double a = w * val[r];
    double *row = A + rowstart(i);
    for (int32_t c = 0; c <= r; ++c) row[idx[c]] = znumeric::axpy_one(val[c], a, row[idx[c]]);
  }
  return 1;
}

int32_t zaxpysu(double *y, const int32_t *idx, const double *val, int32_t nnz, double a) {
  if (a == 0.0) return 0;
  if (!std::isfinite(a)) return -1;
  for (int32_t r = 0; r < nnz; ++r) y[idx[r]] = znumeric::axpy_one(val[r], a, y[idx[r]]);
  return 1;
}

int32_t zallfinite(const double *x, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    if (!std::isfinite(x[k])) return 0;
  }
  return 1;
}

}  // extern "C"
