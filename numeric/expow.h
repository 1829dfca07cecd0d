// e^x and x^y that never pass an overflow on silently.
//
// zldexp and zpowcore serve the exponentials inside numeric/ only.
#pragma once

#include <cstdint>

extern "C" {

// e^x. Raises floating-point overflow (through the host's hook) for every x whose result
// overflows, and gives +infinity when the hook lets the computation go on; 0 below
// -708.3964185, so that every other result is a normal number; a NaN x gives that NaN.
double zexpchk(double x);
// x * 2^n by exponent arithmetic, for results in the normal range: +infinity (raising the
// processor's overflow flag) when the exponent passes the largest, +0 below the smallest.
double zldexp(double x, int32_t n);
// x^y. Raises overflow for a huge exponent with an overflowing result, and the module's
// power domain error for a negative base with an exponent that is not an integer or is huge;
// DBL_MAX when the hook lets the computation go on.
double zpowcore(double x, double y);
// x^y with a status instead of exceptions: 0 done, 1 overflow, 2 domain error, 3 zero base
// with an exponent that is not positive; on 1, 2 and 3 the result is the standard missing
// value.
double zpow(double x, double y, int32_t *status);
}
