// Vector kernels and packed symmetric storage.
//
// A symmetric n x n matrix, or a lower-triangular factor, is kept as its lower triangle row by
// row in n(n+1)/2 doubles: element (i, j), j <= i, at i(i+1)/2 + j. Counts are 32-bit; a count
// below 1 does nothing (or gives 0) unless said otherwise.
//
// zaxpy3, zaxpyix, zaxpyiy, zaxpyto, zddotavx, zddotavx2, zddotstride, zdfill, zmaxabs, zmaxabss,
// znrm2, zpackcpy and zunpack serve the factorisations and the optimiser inside numeric/ only.
#pragma once

#include <cstdint>

extern "C" {

// Index of element (i, j) in packed storage, for either order of i and j.
int32_t zpackidx(int32_t i, int32_t j);

void zdfill(double value, double *y, int32_t n);              // y[k] = value
void zscal(double *y, const double *x, int32_t n, double a);  // y[k] = a*x[k]; y may be x
double zdsum(const double *x, int32_t n);                     // sum of x[k]

// Dot product of unit-stride vectors. The products are added in consecutive pairs, each pair
// sum then added to one running total (an odd last product alone): the result is fixed by
// this order.
double zddot(const double *x, const double *y, int32_t n);
// Sum of x[k*incx]*y[k], added strictly in order.
double zddotstride(const double *x, int32_t incx, const double *y, int32_t n);
// The wide forms: each group of four products is added as ((p0+p1)+(p2+p3)) to the running
// total, a shorter tail as in zddot.
double zddotavx(const double *x, const double *y, int32_t n);
double zddotavx2(const double *x, const double *y, int32_t n);

// The axpy family. Each element is (x*a) + y with two roundings. a == 0 changes nothing (a NaN
// a is not 0); one or two elements are computed inline; from three on the in-place forms call
// daxpy under the floating-point guard.
void zaxpy(double *y, const double *x, int32_t n, double a);                  // y += a*x
void zaxpyix(double *y, const double *x, int32_t incx, int32_t n, double a);  // y[k] += a*x[k*incx]
void zaxpyiy(double *y, int32_t incy, const double *x, int32_t n, double a);  // y[k*incy] += a*x[k]
// zaxpy's arithmetic, bit for bit, without the guard: only inside a watched run
// (numeric/fpwatch.h).
void zaxpyu(double *y, const double *x, int32_t n, double a);
// z = a*x + y. With z == y as zaxpy; with another z a plain loop (no BLAS), and a == 0 copies y.
void zaxpy3(double *z, const double *y, const double *x, int32_t n, double a);
// dst = src + a*v, a plain loop; a == 0 copies src.
void zaxpyto(double *dst, const double *src, const double *v, int32_t n, double a);

double zmaxabs(const double *x, int32_t n);                 // largest |x[k]|, through idamax
double zmaxabss(const double *x, int32_t incx, int32_t n);  // largest |x[k*incx]|
double znrm2(int32_t n, int32_t incx, const double *x);     // Euclidean norm, scaled

// A += w*x*x' on packed A of order n. Returns 0 and changes nothing when w is 0 or when w or
// any x[k] is a host missing value; else 1. Rows whose x element is 0 are skipped.
int32_t zsyrpk(const double *x, int32_t n, double w, double *A);
// zsyrpk through zaxpyu: only inside a watched run.
int32_t zsyrpku(const double *x, int32_t n, double w, double *A);

// Many rows at once, only inside a watched run (numeric/packed_rows.cpp). zsyrkpku: A as m calls
// zsyrpku(x[r], n, w[r], A) in row order leave it, bit for bit, for an A without negative zeros
// (any sum begun from +0 has none; a watched run rounds to nearest); the rows used. zaxpymu: y
// as m calls zaxpyu(y, x[r], n, a[r]) leave it. Both need zrowswork(n) doubles of work.
int64_t zrowswork(int32_t n);
// 1 (the default): the many-row kernels use AVX where the processor has it; 0: SSE2 only.
extern int32_t zrowswide;
int32_t zsyrkpku(const double *const *x, const double *w, int32_t m, int32_t n, double *A, double *work);
void zaxpymu(double *y, const double *const *x, const double *a, int32_t m, int32_t n, double *work);

// zsyrkpku and zsyrpku for a part of the triangle, so that parts can be summed side by side.
// The triangle of order n is cut into zpaneltiles(n) tiles of 4 x 4 elements, numbered row of
// tiles after row, each row of tiles from its first column; the forms with `tiles` add to the
// elements of tiles lo .. hi - 1 of A exactly what zsyrkpku and zsyrpku add there, and leave
// the rest. zsyrkpkutiles returns what zsyrkpku returns.
int32_t zpaneltiles(int32_t n);
int32_t zsyrkpkutiles(const double *const *x, const double *w, int32_t m, int32_t n, double *A, double *work,
                      int32_t lo, int32_t hi);
void zsyrpkutiles(const double *x, int32_t n, double w, double *A, int32_t lo, int32_t hi);

// m == 1: R[0] = x'Ax. m > 1: X holds m vectors of length n one after another and R receives
// the packed m x m matrix X'AX, using work (n doubles). accumulate != 0 adds to R instead.
void zquadform(const double *A, int32_t n, const double *X, int32_t m, double *R, double *work, int32_t accumulate);

// The lower triangle of rows and columns k..n (counted from 1) of the full matrix F, row
// length ld, into packed P. P may be the start of F's own buffer.
void zpackcpy(const double *F, double *P, int32_t k, int32_t n, int32_t ld);
// The full symmetric n x n matrix F (row length n) from packed P. P may be the start of F.
void zunpack(const double *P, double *F, int32_t n);
}
