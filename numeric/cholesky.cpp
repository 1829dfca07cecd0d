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

namespace {

constexpr int32_t kBlockRows = 32;

// zddot(x, y_r, n) for four rows at once: each its own sum in zddot's order.
void dot4(const double *x, const double *const y[4], int32_t n, double out[4]) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  const double *y0 = y[0], *y1 = y[1], *y2 = y[2], *y3 = y[3];
  int32_t j = 0;
  for (; j + 1 < n; j += 2) {
    s0 += x[j] * y0[j] + x[j + 1] * y0[j + 1];
    s1 += x[j] * y1[j] + x[j + 1] * y1[j + 1];
    s2 += x[j] * y2[j] + x[j + 1] * y2[j + 1];
    s3 += x[j] * y3[j] + x[j + 1] * y3[j + 1];
  }
  if (j < n) {
    s0 += x[j] * y0[j];
    s1 += x[j] * y1[j];
    s2 += x[j] * y2[j];
    s3 += x[j] * y3[j];
  }
  out[0] = s0, out[1] = s1, out[2] = s2, out[3] = s3;
}

// Element (k, i) of the factor from its finished rows before it: zcholrow's off-diagonal step.
inline void off_diagonal(double *rowk, const double *rowi, int32_t i, double dot) {
  const double s = rowk[i] - dot;
  rowk[i] = rowi[i] == 0.0 ? 0.0 : s / rowi[i];
}

}  // namespace

extern "C" {

int32_t zcholblk(double *L, int32_t n, double tol, const double *tols, char *passed) {
  for (int32_t k0 = 0; k0 < n; k0 += kBlockRows) {
    const int32_t k1 = n - k0 < kBlockRows ? n : k0 + kBlockRows;
    // Columns before the block: each earlier row read once for all rows of the block.
    for (int32_t i = 0; i < k0; ++i) {
      const double *rowi = L + rowstart(i);
      int32_t k = k0;
      for (; k + 3 < k1; k += 4) {
        double *rows[4] = {L + rowstart(k), L + rowstart(k + 1), L + rowstart(k + 2), L + rowstart(k + 3)};
        double dots[4];
        dot4(rowi, rows, i, dots);
        for (int32_t r = 0; r < 4; ++r) off_diagonal(rows[r], rowi, i, dots[r]);
      }
      for (; k < k1; ++k) {
        double *rowk = L + rowstart(k);
        off_diagonal(rowk, rowi, i, zddot(rowi, rowk, i));
      }
    }
    // The block's own columns, row after row.
    for (int32_t k = k0; k < k1; ++k) {
      double *rowk = L + rowstart(k);
      for (int32_t i = k0; i < k; ++i) {
        const double *rowi = L + rowstart(i);
        off_diagonal(rowk, rowi, i, zddot(rowi, rowk, i));
      }
      const double s = rowk[k] - zddot(rowk, rowk, k);
      const double t = tols != nullptr ? tols[k] : tol;
      const bool ok = s > t;  // "not above": a NaN pivot is rejected like a non-positive one
      rowk[k] = ok ? std::sqrt(s) : 0.0;
      if (passed != nullptr) {
        passed[k] = ok ? '1' : '0';
      } else if (!ok) {
        return k;
      }
    }
  }
  return n;
}
}
