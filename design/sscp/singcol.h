// One pivot of a packed cross-products matrix, swept or, when singular, recorded as a
// dependency on the columns swept before it and removed from the matrix.
#pragma once

#include <cstdint>

extern "C" {

// How the columns of a swept matrix depend on each other.
struct zsingdep {
  int32_t *rowlen;  // columns per row of coef (the design's column count)
  double *coef;     // row after row; column k: 1 at (k, k) when swept, else its dependency
  int32_t *swept;   // 1 for every column the caller saw swept
  double tol;
};

// Sweeps pivot k of the packed matrix a of order m (qvsweep); 1 when swept. A singular pivot
// gives 0: its dependency coefficients go into dep (when given) and its row and column of a
// become 0, so no later pivot uses it.
int32_t zsingcol(double *a, int32_t k, int32_t m, char *status, double *work, double tol, zsingdep *dep);

}  // extern "C"
