// The unguarded rank-one updates and axpys of many rows at once, as a panel of rows per element:
// every element still gets its terms in row order, each (x*a) + y with two roundings and its
// operands in zaxpyu's order, so the result is bit for bit that of the calls row after row.
// Taken element by element over a panel, the work runs in vector registers with the panel in
// the first cache level, instead of one short call per row and matrix row: with AVX, tiles of
// 4 x 4 elements, whose four sums run side by side; else rows of the triangle in SSE2 pairs.
#include <bit>
#include <cstring>

#include "base/keys.h"
#include "numeric/axpy_inline.h"
#include "numeric/kernels.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZNUMERIC_ROWS_AVX 1
#endif

namespace {

constexpr int32_t kMaxPanel = 32;       // rows held at once
constexpr int64_t kPanelValues = 4096;  // at most about this many values a panel, with as many factors

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

// Values and factors of a panel row: n rounded up to a multiple of 4, the rest zeros.
inline int32_t row_stride(int32_t n) { return (n + 3) / 4 * 4; }

// Where the panel's rows are: one after another, stride apart, or anywhere, by pointer.
struct Strided {
  const double *x;
  int64_t stride;
  const double *operator()(int32_t r) const { return x + r * stride; }
};
struct Listed {
  const double *const *x;
  const double *operator()(int32_t r) const { return x[r]; }
};

// row[0..len) += x_r[j0 + 0..len) * f_r for r = 0..m-1 in order: x_r = rows(r), f_r at
// f + r * fstride.
template <class Rows>
void accumulate_row(double *row, int32_t len, const Rows &rows, int32_t j0, const double *f, int64_t fstride,
                    int32_t m) {
  int32_t j = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  using znumeric::axpy_pair;
  for (; j + 8 <= len; j += 8) {
    __m128d s0 = _mm_loadu_pd(row + j), s1 = _mm_loadu_pd(row + j + 2);
    __m128d s2 = _mm_loadu_pd(row + j + 4), s3 = _mm_loadu_pd(row + j + 6);
    const double *fr = f;
    for (int32_t r = 0; r < m; ++r, fr += fstride) {
      const double *xr = rows(r) + j0 + j;
      const __m128d factor = _mm_load1_pd(fr);
      s0 = axpy_pair(_mm_loadu_pd(xr), factor, s0);
      s1 = axpy_pair(_mm_loadu_pd(xr + 2), factor, s1);
      s2 = axpy_pair(_mm_loadu_pd(xr + 4), factor, s2);
      s3 = axpy_pair(_mm_loadu_pd(xr + 6), factor, s3);
    }
    _mm_storeu_pd(row + j, s0);
    _mm_storeu_pd(row + j + 2, s1);
    _mm_storeu_pd(row + j + 4, s2);
    _mm_storeu_pd(row + j + 6, s3);
  }
  for (; j + 2 <= len; j += 2) {
    __m128d s = _mm_loadu_pd(row + j);
    const double *fr = f;
    for (int32_t r = 0; r < m; ++r, fr += fstride) s = axpy_pair(_mm_loadu_pd(rows(r) + j0 + j), _mm_load1_pd(fr), s);
    _mm_storeu_pd(row + j, s);
  }
#endif
  for (; j < len; ++j) {
    double s = row[j];
    const double *fr = f;
    for (int32_t r = 0; r < m; ++r, fr += fstride) s = znumeric::axpy_one(rows(r)[j0 + j], *fr, s);
    row[j] = s;
  }
}

// The packed triangle of order n, row by row.
void accumulate_triangle(double *A, int32_t n, const double *x, const double *f, int64_t stride, int32_t m) {
  for (int32_t i = 0; i < n; ++i) accumulate_row(A + rowstart(i), i + 1, Strided{x, stride}, 0, f + i, stride, m);
}

// The tiles of 4 x 4 elements of the triangle, numbered row of tiles after row, each row from
// its first column: tile t of row b of tiles holds rows 4b .. 4b + 3 and columns 4c .. 4c + 3.
struct Tile {
  int32_t b = 0, c = 0;
  void next() {
    if (++c > b) {
      ++b;
      c = 0;
    }
  }
  static Tile numbered(int32_t t) {
    Tile at;
    while (t > at.b) t -= ++at.b;
    at.c = t;
    return at;
  }
};

// One tile's rows as accumulate_triangle adds them.
void accumulate_tile_rows(double *A, int32_t n, Tile tile, const double *x, const double *f, int64_t stride,
                          int32_t m) {
  const int32_t j0 = 4 * tile.c;
  for (int32_t i = 4 * tile.b; i < 4 * tile.b + 4 && i < n; ++i) {
    const int32_t len = tile.b == tile.c ? i - j0 + 1 : 4;
    accumulate_row(A + rowstart(i) + j0, len, Strided{x, stride}, j0, f + i, stride, m);
  }
}

#if defined(ZNUMERIC_ROWS_AVX)
// x * a, then that + y, each rounded, as axpy_pair computes a pair: four at a time with AVX.
// The product is the first source of the sum, x the first of the product.
__attribute__((target("avx"))) inline __m256d axpy_quad(__m256d x, __m256d a, __m256d y) {
  __m256d product, sum;
  __asm__("vmulpd %2, %1, %0" : "=x"(product) : "x"(x), "x"(a));
  __asm__("vaddpd %2, %1, %0" : "=x"(sum) : "x"(product), "x"(y));
  return sum;
}

// Row t of a tile: its four elements, all of them or, on the diagonal, its first t + 1.
struct TileRow {
  double *at = nullptr;
  __m256i lanes;
  bool diagonal = false;
};

__attribute__((target("avx"))) inline __m256d load_tile_row(TileRow &row, double *A, int32_t i, int32_t j0, int t,
                                                            bool diagonal, bool present) {
  if (!present) return _mm256_setzero_pd();
  row.at = A + rowstart(i) + j0;
  row.diagonal = diagonal;
  row.lanes = _mm256_setr_epi64x(-1, t >= 1 ? -1 : 0, t >= 2 ? -1 : 0, t >= 3 ? -1 : 0);
  return diagonal ? _mm256_maskload_pd(row.at, row.lanes) : _mm256_loadu_pd(row.at);
}

__attribute__((target("avx"))) inline void store_tile_row(const TileRow &row, __m256d sum) {
  if (row.at == nullptr) return;
  if (row.diagonal) {
    _mm256_maskstore_pd(row.at, row.lanes, sum);
  } else {
    _mm256_storeu_pd(row.at, sum);
  }
}

// The elements (i0 + t, j0 .. j0 + 3) of four rows (those from n on have zero factors and are
// not kept), four sums side by side, the x values of the four columns loaded once a row of the
// panel. A tile on the diagonal holds only its lower triangle: the lanes past a row's end are
// neither read nor written. Their terms, of finite values, go nowhere; one that overflows or
// is invalid where no real one is only makes the watch redo the run guarded, as any new flag
// does.
__attribute__((target("avx"))) void accumulate_tile(double *A, int32_t n, int32_t i0, int32_t j0, const double *x,
                                                    const double *f, int64_t stride, int32_t m) {
  const bool diagonal = i0 == j0;
  TileRow rows[4];
  __m256d s0 = load_tile_row(rows[0], A, i0, j0, 0, diagonal, true);
  __m256d s1 = load_tile_row(rows[1], A, i0 + 1, j0, 1, diagonal, i0 + 1 < n);
  __m256d s2 = load_tile_row(rows[2], A, i0 + 2, j0, 2, diagonal, i0 + 2 < n);
  __m256d s3 = load_tile_row(rows[3], A, i0 + 3, j0, 3, diagonal, i0 + 3 < n);
  const double *xr = x + j0, *fr = f + i0;
  for (int32_t r = 0; r < m; ++r, xr += stride, fr += stride) {
    const __m256d xv = _mm256_loadu_pd(xr);
    s0 = axpy_quad(xv, _mm256_broadcast_sd(fr), s0);
    s1 = axpy_quad(xv, _mm256_broadcast_sd(fr + 1), s1);
    s2 = axpy_quad(xv, _mm256_broadcast_sd(fr + 2), s2);
    s3 = axpy_quad(xv, _mm256_broadcast_sd(fr + 3), s3);
  }
  store_tile_row(rows[0], s0);
  store_tile_row(rows[1], s1);
  store_tile_row(rows[2], s2);
  store_tile_row(rows[3], s3);
}

__attribute__((target("avx"))) void accumulate_tiles_avx(double *A, int32_t n, int32_t lo, int32_t hi, const double *x,
                                                         const double *f, int64_t stride, int32_t m) {
  Tile tile = Tile::numbered(lo);
  for (int32_t t = lo; t < hi; ++t, tile.next()) accumulate_tile(A, n, 4 * tile.b, 4 * tile.c, x, f, stride, m);
}

__attribute__((target("avx"))) void accumulate_triangle_avx(double *A, int32_t n, const double *x, const double *f,
                                                            int64_t stride, int32_t m) {
  for (int32_t j0 = 0; j0 < n; j0 += 4) {
    for (int32_t i0 = j0; i0 < n; i0 += 4) accumulate_tile(A, n, i0, j0, x, f, stride, m);
  }
}

// accumulate_row four elements to a register.
template <class Rows>
__attribute__((target("avx"))) void accumulate_row_avx(double *row, int32_t len, const Rows &rows, const double *f,
                                                       int64_t fstride, int32_t m) {
  int32_t j = 0;
  for (; j + 16 <= len; j += 16) {
    __m256d s0 = _mm256_loadu_pd(row + j), s1 = _mm256_loadu_pd(row + j + 4);
    __m256d s2 = _mm256_loadu_pd(row + j + 8), s3 = _mm256_loadu_pd(row + j + 12);
    const double *fr = f;
    for (int32_t r = 0; r < m; ++r, fr += fstride) {
      const double *xr = rows(r) + j;
      const __m256d factor = _mm256_broadcast_sd(fr);
      s0 = axpy_quad(_mm256_loadu_pd(xr), factor, s0);
      s1 = axpy_quad(_mm256_loadu_pd(xr + 4), factor, s1);
      s2 = axpy_quad(_mm256_loadu_pd(xr + 8), factor, s2);
      s3 = axpy_quad(_mm256_loadu_pd(xr + 12), factor, s3);
    }
    _mm256_storeu_pd(row + j, s0);
    _mm256_storeu_pd(row + j + 4, s1);
    _mm256_storeu_pd(row + j + 8, s2);
    _mm256_storeu_pd(row + j + 12, s3);
  }
  for (; j + 4 <= len; j += 4) {
    __m256d s = _mm256_loadu_pd(row + j);
    const double *fr = f;
    for (int32_t r = 0; r < m; ++r, fr += fstride)
      s = axpy_quad(_mm256_loadu_pd(rows(r) + j), _mm256_broadcast_sd(fr), s);
    _mm256_storeu_pd(row + j, s);
  }
  if (j < len) accumulate_row(row + j, len - j, rows, j, f, fstride, m);
}

bool have_avx() {
  static const bool avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return avx && zrowswide != 0;
}
#endif

// The panel's terms through the widest form the processor has.
void add_to_triangle(double *A, int32_t n, const double *x, const double *f, int64_t stride, int32_t m) {
#if defined(ZNUMERIC_ROWS_AVX)
  if (have_avx()) return accumulate_triangle_avx(A, n, x, f, stride, m);
#endif
  accumulate_triangle(A, n, x, f, stride, m);
}

// The terms of tiles lo .. hi - 1 only: each element's as add_to_triangle gives it.
void add_to_tiles(double *A, int32_t n, int32_t lo, int32_t hi, const double *x, const double *f, int64_t stride,
                  int32_t m) {
#if defined(ZNUMERIC_ROWS_AVX)
  if (have_avx()) return accumulate_tiles_avx(A, n, lo, hi, x, f, stride, m);
#endif
  Tile tile = Tile::numbered(lo);
  for (int32_t t = lo; t < hi; ++t, tile.next()) accumulate_tile_rows(A, n, tile, x, f, stride, m);
}

void add_to_row(double *row, int32_t len, const Listed &rows, const double *f, int32_t m) {
#if defined(ZNUMERIC_ROWS_AVX)
  if (have_avx()) return accumulate_row_avx(row, len, rows, f, 1, m);
#endif
  accumulate_row(row, len, rows, 0, f, 1, m);
}

int32_t panel_rows(int32_t n) {
  const int64_t rows = kPanelValues / row_stride(n > 0 ? n : 1);
  return static_cast<int32_t>(rows < 1 ? 1 : rows > kMaxPanel ? kMaxPanel : rows);
}

// Nonzero when a value is an infinity or a NaN: an all-ones exponent carries into the sign bit.
inline uint64_t special_bit(double v) {
  constexpr uint64_t kExponent = 0x7FF0000000000000ull, kExponentOne = 0x0010000000000000ull;
  return ((std::bit_cast<uint64_t>(v) & kExponent) + kExponentOne) >> 63;
}

// A panel holds its rows' values one after another, stride apart and padded with zeros, and
// laid out as them the factors w * x[i].
struct Panel {
  double *values;
  double *factors;
  int32_t n;
  int32_t stride;
  int32_t held = 0;

  Panel(double *work, int32_t order, int32_t rows) : values(work), n(order), stride(row_stride(order)) {
    factors = work + int64_t{rows} * stride;
  }

  // Takes the row as the next one; false, and the row not taken, when a value is an infinity or
  // a NaN.
  bool take(const double *x, double w) {
    double *to = values + int64_t{held} * stride, *f = factors + int64_t{held} * stride;
    uint64_t special = special_bit(w);
    int32_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i exponent = _mm_set1_epi64x(0x7FF0000000000000ll), one = _mm_set1_epi64x(0x0010000000000000ll);
    const __m128d wv = _mm_set1_pd(w);
    __m128i specials = _mm_setzero_si128();
    for (; i + 2 <= n; i += 2) {
      const __m128d v = _mm_loadu_pd(x + i);
      _mm_storeu_pd(to + i, v);
      _mm_storeu_pd(f + i, _mm_mul_pd(wv, v));  // kept only when every value is finite
      specials = _mm_or_si128(specials, _mm_add_epi64(_mm_and_si128(_mm_castpd_si128(v), exponent), one));
    }
    special |= (static_cast<uint64_t>(_mm_cvtsi128_si64(specials)) |
                static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(specials, specials)))) >>
               63;
#endif
    for (; i < n; ++i) {
      to[i] = x[i];
      f[i] = w * x[i];
      special |= special_bit(x[i]);
    }
    if (special != 0) return false;
    for (i = n; i < stride; ++i) to[i] = f[i] = 0.0;
    ++held;
    return true;
  }
};

// The rows through panels: each full panel goes to add_panel(values, factors, stride, rows), a
// row that cannot go into one (an infinity or a NaN, not a missing value) to add_alone(row, w)
// in its place; rows with a missing value or a zero weight are left out, as zsyrpku leaves them.
template <class AddPanel, class AddAlone>
int32_t by_panels(const double *const *x, const double *w, int32_t m, int32_t n, double *work, AddPanel add_panel,
                  AddAlone add_alone) {
  if (n < 1) return 0;
  const int32_t panel_size = panel_rows(n);
  Panel panel(work, n, panel_size);
  int32_t used = 0;
  const auto flush = [&] {
    if (panel.held > 0) add_panel(panel.values, panel.factors, panel.stride, panel.held);
    used += panel.held;
    panel.held = 0;
  };
  for (int32_t r = 0; r < m; ++r) {
    if (w[r] == 0.0 || panel.take(x[r], w[r])) {
      if (panel.held == panel_size) flush();
      continue;
    }
    if (zanymiss(&w[r], 1) || zanymiss(x[r], static_cast<uint64_t>(n))) continue;  // as zsyrpku
    flush();
    add_alone(x[r], w[r]);
    ++used;
  }
  flush();
  return used;
}

}  // namespace

extern "C" {

int32_t zrowswide = 1;

int64_t zrowswork(int32_t n) { return 2 * int64_t{row_stride(n > 0 ? n : 1)} * panel_rows(n); }

// A panel adds x[j] * (w * x[i]) to every element, also where x[i] is 0 and a row-by-row update
// adds nothing: the same for finite values, as a sum begun from +0 is never -0. A row with an
// infinity or a NaN (not a missing value) is added on its own as zsyrpku adds it.
int32_t zsyrkpku(const double *const *x, const double *w, int32_t m, int32_t n, double *A, double *work) {
  return by_panels(
      x, w, m, n, work,
      [&](const double *values, const double *factors, int64_t stride, int32_t rows) {
        add_to_triangle(A, n, values, factors, stride, rows);
      },
      [&](const double *row, double weight) { zsyrpku(row, n, weight, A); });
}

int32_t zpaneltiles(int32_t n) {
  const int32_t rows = (n + 3) / 4;
  return n > 0 ? rows * (rows + 1) / 2 : 0;
}

int32_t zsyrkpkutiles(const double *const *x, const double *w, int32_t m, int32_t n, double *A, double *work,
                      int32_t lo, int32_t hi) {
  return by_panels(
      x, w, m, n, work,
      [&](const double *values, const double *factors, int64_t stride, int32_t rows) {
        add_to_tiles(A, n, lo, hi, values, factors, stride, rows);
      },
      [&](const double *row, double weight) { zsyrpkutiles(row, n, weight, A, lo, hi); });
}

// zsyrpku's rows of the update, cut to the tiles: the same terms, skipped where it skips them.
void zsyrpkutiles(const double *x, int32_t n, double w, double *A, int32_t lo, int32_t hi) {
  if (w == 0.0 || zanymiss(&w, 1) || (n > 0 && zanymiss(x, static_cast<uint64_t>(n)))) return;
  Tile tile = Tile::numbered(lo);
  for (int32_t t = lo; t < hi; ++t, tile.next()) {
    const int32_t j0 = 4 * tile.c;
    for (int32_t i = 4 * tile.b; i < 4 * tile.b + 4 && i < n; ++i) {
      if (x[i] == 0.0) continue;
      const int32_t len = tile.b == tile.c ? i - j0 + 1 : 4;
      znumeric::axpy_unguarded(A + rowstart(i) + j0, x + j0, len, w * x[i]);
    }
  }
}

// The same terms as row after row, element by element: no value needs to be finite.
void zaxpymu(double *y, const double *const *x, const double *a, int32_t m, int32_t n, double *work) {
  if (n < 1) return;
  const double *rows[kMaxPanel];
  int32_t held = 0;
  const auto flush = [&] {
    if (held > 0) add_to_row(y, n, Listed{rows}, work, held);
    held = 0;
  };
  for (int32_t r = 0; r < m; ++r) {
    if (a[r] == 0.0) continue;  // as zaxpyu: a NaN factor is not 0
    rows[held] = x[r];
    work[held] = a[r];
    if (++held == kMaxPanel) flush();
  }
  flush();
}

}  // extern "C"
