// The B-spline basis functions of degree d that are non-zero at one value.
#pragma once

#include <cstdint>

extern "C" {

// Searches upward from *i (the caller starts at d) for the interval [t[*i-1], t[*i]) that
// holds x, never beyond index nk - max(d, 1), and writes the index back. Fills B[0..d] with the
// basis values there, B[r] belonging to the function that starts at knot *i-1-d+r; right and
// left are scratch of d doubles. A value outside the range is evaluated at the boundary knot:
// the result is -1 below t[d-1], 1 above the last knot the search reaches, else 0.
int32_t zbspline(double x, int32_t d, int32_t nk, int32_t *i, const double *t, double *B, double *right, double *left);
}
