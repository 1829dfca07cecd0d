// Factoring and solving with packed matrices: Cholesky rows, triangular solves, Householder
// reflectors and modified Gram-Schmidt.
//
// zbsolve, zfsolve, zhhapp and zhhgen serve the optimiser inside numeric/ only.
#pragma once

#include <cstdint>

extern "C" {

// Row k of the Cholesky factor, in place in the packed matrix whose rows 0..k-1 are already
// factored. The diagonal becomes sqrt(pivot) when the pivot exceeds tol, else 0 (a NaN pivot
// is rejected too). Returns the pivot (before the square root); 0 for k < 0.
double zcholrow(int32_t k, double *L, double tol);
// Rows 0..n-1 of the Cholesky factor of the packed matrix L in place, bit for bit as zcholrow
// row after row leaves them, in blocks of rows so that each earlier row is read once a block.
// The pivot tolerance is tols[k] for row k, or tol when tols is null. Without passed the
// factorisation stops at the first pivot not above its tolerance and returns its row; with
// passed it goes on (the row's diagonal 0, as zcholrow leaves it) and passed[k] is '1' for a
// pivot above its tolerance, else '0'. Returns n when it did not stop. Between blocks of rows
// it calls between, when that is not null: a place where the caller may end the work (the
// step's stop point), which leaves the rows factored so far as they are.
int32_t zcholblk(double *L, int32_t n, double tol, const double *tols, char *passed, void (*between)(void));
// Solve L y = x, and L'y = x, in place; an element whose diagonal is 0 becomes 0.
void zfsolve(int32_t n, const double *L, double *x);
void zbsolve(int32_t n, const double *L, double *x);

// Householder reflector k acts on coordinates k..n-1 of an n-vector; its vector v is kept in V
// at k*n - k(k-1)/2 (n-k doubles) and H = I - v v'/beta, beta 0 standing for the identity.
// zhhgen builds reflector k from elements k..n-1 (stride s) of A, which it replaces by the
// reflected vector (-(norm) with the opposite sign of A[k*s], then zeros); returns 1 when those
// elements are all 0 (beta 0), else 0.
int32_t zhhgen(double *A, double *V, double *beta, int32_t k, int32_t s, int32_t n);
// Applies reflector k to elements k..n-1 (stride s) of y; returns 1 when beta is 0.
int32_t zhhapp(double *y, const double *V, int32_t k, double beta, int32_t s, int32_t n);

// Modified Gram-Schmidt on the columns of the row-major m x n matrix A: orthonormal columns in
// Q (dependent ones 0), and in packed R entry (k, j), j <= k, the coefficient of orthonormal
// column j in column k of A. Returns the number of dependent columns.
int32_t zmgs(int32_t m, int32_t n, const double *A, double *Q, double *R);
}
