// Packed symmetric storage: index, rank-one update, quadratic forms, packing and unpacking.
#include <cstring>

#include "base/keys.h"
#include "numeric/axpy_inline.h"
#include "numeric/kernels.h"

namespace {

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

// The rows of the update, each through the given axpy.
template <void (*Axpy)(double *, const double *, int32_t, double)>
int32_t rank_one(const double *x, int32_t n, double w, double *A) {
  if (w == 0.0 || zanymiss(&w, 1) || (n > 0 && zanymiss(x, static_cast<uint64_t>(n)))) return 0;
  for (int32_t i = 0; i < n; ++i) {
    // Zero elements, frequent in rows of CLASS indicator columns, cost nothing.
    if (x[i] == 0.0) continue;
    Axpy(A + rowstart(i), x, i + 1, w * x[i]);
  }
  return 1;
}

}  // namespace

extern "C" {

int32_t zpackidx(int32_t i, int32_t j) {
  const int64_t hi = i > j ? i : j;
  const int64_t lo = i > j ? j : i;
  return static_cast<int32_t>(rowstart(hi) + lo);
}

// In place, zaxpy3 is zaxpy.
int32_t zsyrpk(const double *x, int32_t n, double w, double *A) { return rank_one<zaxpy>(x, n, w, A); }
int32_t zsyrpku(const double *x, int32_t n, double w, double *A) {
  return rank_one<znumeric::axpy_unguarded>(x, n, w, A);
}

void zquadform(const double *A, int32_t n, const double *X, int32_t m, double *R, double *work, int32_t accumulate) {
  if (m < 1) return;
  if (m == 1) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double *row = A + rowstart(i);
      s += X[i] * (2.0 * zddot(row, X, i) + row[i] * X[i]);
    }
    R[0] = accumulate ? R[0] + s : s;
    return;
  }
  int64_t out = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double *xi = X + static_cast<int64_t>(i) * n;
    // work = A*xi: row r from its packed row, then down the packed column below the diagonal.
    for (int32_t r = 0; r < n; ++r) {
      double s = zddot(A + rowstart(r), xi, r + 1);
      for (int32_t c = r + 1; c < n; ++c) s += A[rowstart(c) + r] * xi[c];
      work[r] = s;
    }
    for (int32_t j = 0; j <= i; ++j, ++out) {
      const double v = zddot(work, X + static_cast<int64_t>(j) * n, n);
      R[out] = accumulate ? R[out] + v : v;
    }
  }
}

void zpackcpy(const double *F, double *P, int32_t k, int32_t n, int32_t ld) {
  double *to = P;
  for (int32_t r = k - 1; r < n; ++r) {
    const int32_t len = r - k + 2;
    // Forward row by row: a packed row never starts after its source row, so P may be F.
    std::memmove(to, F + static_cast<int64_t>(r) * ld + (k - 1), len * sizeof(double));
    to += len;
  }
}

void zunpack(const double *P, double *F, int32_t n) {
  // From the last row to the first, so that P may be the start of F.
  for (int32_t i = n - 1; i >= 0; --i) {
    std::memmove(F + static_cast<int64_t>(i) * n, P + rowstart(i), (i + 1) * sizeof(double));
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) F[static_cast<int64_t>(j) * n + i] = F[static_cast<int64_t>(i) * n + j];
  }
}
}
