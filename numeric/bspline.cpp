// B-spline basis by the stable recursion from the value 1 (de Boor).
#include "numeric/bspline.h"

extern "C" {

int32_t zbspline(double x, int32_t d, int32_t nk, int32_t *i, const double *t, double *B, double *right, double *left) {
  const int32_t last = nk - (d > 1 ? d : 1);
  while (*i < last && x >= t[*i]) ++*i;
  const int32_t at = *i;

  int32_t side = 0;
  if (x > t[at]) {
    side = 1;
    x = t[at];
  } else if (d > 0 && x < t[d - 1]) {
    side = -1;
    x = t[d - 1];
  }

  B[0] = 1.0;
  for (int32_t j = 0; j < d; ++j) {
    right[j] = t[at + j] - x;
    left[j] = x - t[at - 1 - j];
    double saved = 0.0;
    for (int32_t r = 0; r <= j; ++r) {
      const double den = right[r] + left[j - r];
      // A knot interval of zero length contributes nothing.
      const double term = den == 0.0 ? 0.0 : B[r] / den;
      B[r] = saved + right[r] * term;
      saved = left[j - r] * term;
    }
    B[j + 1] = saved;
  }
  return side;
}
}
