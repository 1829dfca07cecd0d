// The coding row of one CLASS level under its entry's parameterization, and the two in-place
// direct products from which design rows are built.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// out[0 .. c-1] := the coding row of level L of var, times s; nothing is written when c is 0.
// L must be a level index and c must fit the code (levels - 1 in this module).
void zlevcode(const zclsvar *var, double *out, int32_t L, int32_t c, double s);

// u (a values, room for a*n) := u (x) v, v varying fastest.
void zkronexp(double *u, int32_t a, const double *v, int32_t n);
// u (a values, room for a*n) := v (x) u, the old u varying fastest.
void zkronpre(double *u, int32_t a, const double *v, int32_t n);

}  // extern "C"
