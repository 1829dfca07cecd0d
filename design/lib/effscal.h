// Per-effect totals of a vector of coefficients (one per design column), and for effects with
// polynomial, spline or collection members, each column's effect-wise averaged value.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// totals[e] := s x the sum of coef over e's columns (divided by div[e] when given, neither
// missing nor 0); the averaged values go into each such effect's zeffbuf.
void zeffscal(zdesctx *ctx, const double *coef, double *totals, const double *div, double s);

}  // extern "C"
