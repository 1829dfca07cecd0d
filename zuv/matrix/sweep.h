// The sweep of a packed symmetric matrix: the lower triangle stored row by row, element (i, j),
// j <= i, at i(i+1)/2 + j.
//
// With S the set of swept pivots and U the others, the matrix holds
//   S x S:  +A(S,S)^-1
//   S x U:  A(S,S)^-1 A(S,U)
//   U x U:  A(U,U) - A(U,S) A(S,S)^-1 A(S,U)
// so sweeping every pivot of a positive definite matrix leaves its inverse. Symmetric storage
// keeps one sign where the full swept matrix would be antisymmetric; the status characters
// ('1' swept, anything else unswept) say which block an element belongs to, and every sweep
// reads them to keep the signs right. Sweeping a swept pivot again restores it.
#pragma once

#include <cstdint>

namespace zuv {

// Sweeps pivot k (0-based) of the matrix of the given order. A pivot whose absolute value is
// at or below tol, or is not a number, is left as it is, matrix and status alike. work holds
// order doubles of scratch.
void sweep_packed(double *a, int32_t k, int32_t order, char *status, double *work, double tol);

}  // namespace zuv
