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

// Rows factored together, and the earlier rows and columns of one step over them: what a step
// reads (kChunk rows and kBlockRows rows, kTile columns each, and the partial sums) stays in the
// second cache level. Both column counts are even, so zddot's pairs never straddle a step.
constexpr int32_t kBlockRows = 32;
constexpr int32_t kChunk = 128;
constexpr int32_t kTile = 256;

// s_r += zddot's pairs of x and y_r over columns [j0, j1), j0 even, for four rows at once: each
// its own sum in zddot's order (a pair, or at the row's odd end a single product, at a time).
void dot4(const double *x, double *const y[4], int32_t j0, int32_t j1, double s[4]) {
  double s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
  const double *y0 = y[0], *y1 = y[1], *y2 = y[2], *y3 = y[3];
  int32_t j = j0;
  for (; j + 1 < j1; j += 2) {
    s0 += x[j] * y0[j] + x[j + 1] * y0[j + 1];
    s1 += x[j] * y1[j] + x[j + 1] * y1[j + 1];
    s2 += x[j] * y2[j] + x[j + 1] * y2[j + 1];
    s3 += x[j] * y3[j] + x[j + 1] * y3[j + 1];
  }
  if (j < j1) {
    s0 += x[j] * y0[j];
    s1 += x[j] * y1[j];
    s2 += x[j] * y2[j];
    s3 += x[j] * y3[j];
  }
  s[0] = s0, s[1] = s1, s[2] = s2, s[3] = s3;
}

// The same for one row.
double dot1(const double *x, const double *y, int32_t j0, int32_t j1, double s) {
  int32_t j = j0;
  for (; j + 1 < j1; j += 2) s += x[j] * y[j] + x[j + 1] * y[j + 1];
  if (j < j1) s += x[j] * y[j];
  return s;
}

// Element (k, i) of the factor from the dot product of its finished part: zcholrow's step.
inline void off_diagonal(double *rowk, const double *rowi, int32_t i, double dot) {
  const double s = rowk[i] - dot;
  rowk[i] = rowi[i] == 0.0 ? 0.0 : s / rowi[i];
}

// Columns [i0, i1) of rows [k0, k1), all before k0: the sums over the columns before i0 tile
// by tile (their elements are final), then each column's own rest and its element in order.
void chunk(double *L, int32_t k0, int32_t k1, int32_t i0, int32_t i1) {
  double sums[kBlockRows][kChunk] = {};
  double *rows[kBlockRows];
  const int32_t nk = k1 - k0;
  for (int32_t r = 0; r < nk; ++r) rows[r] = L + rowstart(k0 + r);
  for (int32_t j0 = 0; j0 < i0; j0 += kTile) {
    const int32_t j1 = i0 - j0 < kTile ? i0 : j0 + kTile;
    for (int32_t i = i0; i < i1; ++i) {
      const double *rowi = L + rowstart(i);
      int32_t r = 0;
      for (; r + 3 < nk; r += 4) {
        double s[4] = {sums[r][i - i0], sums[r + 1][i - i0], sums[r + 2][i - i0], sums[r + 3][i - i0]};
        dot4(rowi, rows + r, j0, j1, s);
        for (int32_t q = 0; q < 4; ++q) sums[r + q][i - i0] = s[q];
      }
      for (; r < nk; ++r) sums[r][i - i0] = dot1(rowi, rows[r], j0, j1, sums[r][i - i0]);
    }
  }
  for (int32_t i = i0; i < i1; ++i) {
    const double *rowi = L + rowstart(i);
    int32_t r = 0;
    for (; r + 3 < nk; r += 4) {
      double s[4] = {sums[r][i - i0], sums[r + 1][i - i0], sums[r + 2][i - i0], sums[r + 3][i - i0]};
      dot4(rowi, rows + r, i0, i, s);
      for (int32_t q = 0; q < 4; ++q) off_diagonal(rows[r + q], rowi, i, s[q]);
    }
    for (; r < nk; ++r) off_diagonal(rows[r], rowi, i, dot1(rowi, rows[r], i0, i, sums[r][i - i0]));
  }
}

}  // namespace

extern "C" {

int32_t zcholblk(double *L, int32_t n, double tol, const double *tols, char *passed) {
  for (int32_t k0 = 0; k0 < n; k0 += kBlockRows) {
    const int32_t k1 = n - k0 < kBlockRows ? n : k0 + kBlockRows;
    // The columns before the block, a chunk of earlier rows at a time.
    for (int32_t i0 = 0; i0 < k0; i0 += kChunk) chunk(L, k0, k1, i0, k0 - i0 < kChunk ? k0 : i0 + kChunk);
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
