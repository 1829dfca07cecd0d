// The blocked Cholesky factorisation of a packed matrix, with the bits of zcholrow row after
// row: every element's dot product is summed in zddot's pairs and order, only at another time
// and beside others. Rows are factored kBlockRows at a time; the columns before a block come a
// chunk of kChunk earlier rows at a time, their dot products summed tile by tile of kTile
// columns into partial sums, so that what a step reads stays in the second cache level.
#include <cmath>

#include "numeric/factor.h"
#include "numeric/kernels.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kBlockRows = 32;
constexpr int32_t kChunk = 128;
constexpr int32_t kTile = 256;  // even, as kChunk is: zddot's pairs never straddle a tile

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

// Element (k, i) of the factor from the dot product of its finished part: zcholrow's step.
inline void off_diagonal(double *rowk, const double *rowi, int32_t i, double dot) {
  const double s = rowk[i] - dot;
  rowk[i] = rowi[i] == 0.0 ? 0.0 : s / rowi[i];
}

// s += zddot's pairs of x and y over columns [j0, j1), j0 even.
double dot_part(const double *x, const double *y, int32_t j0, int32_t j1, double s) {
  int32_t j = j0;
  for (; j + 1 < j1; j += 2) s += x[j] * y[j] + x[j + 1] * y[j + 1];
  if (j < j1) s += x[j] * y[j];
  return s;
}

struct Block {
  double *rows[kBlockRows];  // the block's rows of the factor
  int32_t n;                 // how many
  // The rows' elements of a tile, column by column (tile[j - j0][r]), zero rows past n.
  alignas(16) double tile[kTile][kBlockRows];
  // The partial dot products of the chunk's columns (sums[i - i0][r]).
  alignas(16) double sums[kChunk][kBlockRows];
};

// Rows are taken in groups of 16, eight registers of two, padded with zero rows.
constexpr int32_t kGroup = 16;
inline int32_t padded(int32_t n) { return (n + kGroup - 1) / kGroup * kGroup; }

// sums[r] += the pairs of x with the block's rows over the tile's columns [0, len), len even:
// lane r of a register holds row r's sum, so each is summed as zddot sums it.
void tile_sums(const Block &b, const double *x, int32_t len, double *sums) {
  const int32_t np = padded(b.n);
#if defined(__SSE2__)
  for (int32_t r0 = 0; r0 < np; r0 += kGroup) {
    __m128d s0 = _mm_load_pd(sums + r0), s1 = _mm_load_pd(sums + r0 + 2), s2 = _mm_load_pd(sums + r0 + 4),
            s3 = _mm_load_pd(sums + r0 + 6), s4 = _mm_load_pd(sums + r0 + 8), s5 = _mm_load_pd(sums + r0 + 10),
            s6 = _mm_load_pd(sums + r0 + 12), s7 = _mm_load_pd(sums + r0 + 14);
    for (int32_t j = 0; j < len; j += 2) {
      const __m128d x0 = _mm_set1_pd(x[j]), x1 = _mm_set1_pd(x[j + 1]);
      const double *y0 = b.tile[j] + r0, *y1 = b.tile[j + 1] + r0;
      auto step = [&](__m128d s, int32_t v) {
        return _mm_add_pd(s, _mm_add_pd(_mm_mul_pd(x0, _mm_load_pd(y0 + v)), _mm_mul_pd(x1, _mm_load_pd(y1 + v))));
      };
      s0 = step(s0, 0), s1 = step(s1, 2), s2 = step(s2, 4), s3 = step(s3, 6);
      s4 = step(s4, 8), s5 = step(s5, 10), s6 = step(s6, 12), s7 = step(s7, 14);
    }
    _mm_store_pd(sums + r0, s0), _mm_store_pd(sums + r0 + 2, s1), _mm_store_pd(sums + r0 + 4, s2);
    _mm_store_pd(sums + r0 + 6, s3), _mm_store_pd(sums + r0 + 8, s4), _mm_store_pd(sums + r0 + 10, s5);
    _mm_store_pd(sums + r0 + 12, s6), _mm_store_pd(sums + r0 + 14, s7);
  }
#else
  for (int32_t r = 0; r < np; ++r) {
    double s = sums[r];
    for (int32_t j = 0; j < len; j += 2) s += x[j] * b.tile[j][r] + x[j + 1] * b.tile[j + 1][r];
    sums[r] = s;
  }
#endif
}

// Columns [i0, i1) of the block's rows, all before the block: the sums over the columns before
// i0 tile by tile (their elements are final), then each column's own rest and its element.
void chunk(Block &b, const double *L, int32_t i0, int32_t i1) {
  const int32_t np = padded(b.n);
  for (int32_t i = i0; i < i1; ++i) {
    for (int32_t r = 0; r < np; ++r) b.sums[i - i0][r] = 0.0;
  }
  for (int32_t j0 = 0; j0 < i0; j0 += kTile) {
    const int32_t len = i0 - j0 < kTile ? i0 - j0 : kTile;
    for (int32_t j = 0; j < len; ++j) {
      for (int32_t r = 0; r < np; ++r) b.tile[j][r] = r < b.n ? b.rows[r][j0 + j] : 0.0;
    }
    for (int32_t i = i0; i < i1; ++i) tile_sums(b, L + rowstart(i) + j0, len, b.sums[i - i0]);
  }
  for (int32_t i = i0; i < i1; ++i) {
    const double *rowi = L + rowstart(i);
    for (int32_t r = 0; r < b.n; ++r)
      off_diagonal(b.rows[r], rowi, i, dot_part(rowi, b.rows[r], i0, i, b.sums[i - i0][r]));
  }
}

}  // namespace

extern "C" {

int32_t zcholblk(double *L, int32_t n, double tol, const double *tols, char *passed, void (*between)(void)) {
  Block b;  // 96 KB of the caller's stack; its arrays are filled before they are read
  for (int32_t k0 = 0; k0 < n; k0 += kBlockRows) {
    if (between != nullptr && k0 > 0) between();
    const int32_t k1 = n - k0 < kBlockRows ? n : k0 + kBlockRows;
    b.n = k1 - k0;
    for (int32_t r = 0; r < b.n; ++r) b.rows[r] = L + rowstart(k0 + r);
    for (int32_t i0 = 0; i0 < k0; i0 += kChunk) chunk(b, L, i0, k0 - i0 < kChunk ? k0 : i0 + kChunk);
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
