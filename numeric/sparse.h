// The kernels of the fit's passes over sparse rows: a row given as its entries (increasing
// positions idx and their values), every other element 0. Each gives, bit for bit, what its
// dense form gives for the dense row, by leaving out the products of zero elements: a product
// 0*a of a finite a is a zero, and a zero added to a sum begun from +0 leaves it as it was.
// Where a left-out product would not be a zero (a factor or an operand that is not finite)
// they do nothing and return -1, and the caller takes the dense form.
#pragma once

#include <cstdint>

extern "C" {

// zddot(x, y, n) of the dense row x: the products in zddot's pairs (positions 2i and 2i+1),
// each pair's sum added to the running total. y must be finite where it is read for a zero of
// x; the caller checks y once (zallfinite).
double zddotsp(const int32_t *idx, const double *val, int32_t nnz, const double *y);

// zsyrpku(x, n, w, A): 0 without a change when w is 0 or a host missing value or any value
// is, -1 when a factor w*x[i] is not finite, else 1.
int32_t zsyrpksu(const int32_t *idx, const double *val, int32_t nnz, double w, double *A);

// zaxpyu(y, x, n, a): 0 without a change when a is 0, -1 when a is not finite, else 1.
int32_t zaxpysu(double *y, const int32_t *idx, const double *val, int32_t nnz, double a);

// 1 when every x[k] is finite.
int32_t zallfinite(const double *x, int32_t n);

}  // extern "C"
