// Values of spline and polynomial constructed effects: B-spline, truncated power and natural
// cubic bases per numeric constituent, and the monomials of a polynomial degree by degree.
#include <cstdint>

#include "design/constructed/cefopt.h"
#include "design/constructed/cefval.h"
#include "host/missing.h"
#include "numeric/bspline.h"
#include "numeric/expow.h"

namespace {

// The power of knot j: the basis degree, one less for each repeat of the knot before it.
int32_t knot_power(const double *t, int32_t j, int32_t degree, int32_t previous) {
  // Only the knot just before is compared, so equal knots must stand together. Degree 3 with knots
  // 1, 2, 2, 2 gives powers 3, 3, 2, 1; further repeats stay at 0.
  if (j > 0 && t[j] == t[j - 1]) return previous > 0 ? previous - 1 : 0;
  return degree;
}

double positive_power(double d, int32_t power) {
  int32_t status = 0;
  // At the knot itself the result is 0, even for power 0, where the column is a step that turns to
  // 1 only to the right of the knot.
  return d > 0 ? zpow(d, power, &status) : 0.0;
}

void bspline(const zcefdesc *o, double x, const double *t, int32_t K, double *e) {
  const int32_t m = o->spldegree;
  if (m < 0) return;  // no basis functions of a negative degree
  int32_t i = m;
  zbspline(x, m, K, &i, t, o->splbwork, o->spldwork, o->spldwork != nullptr ? o->spldwork + m : nullptr);
  // Just m + 1 columns are written, the last at index i: degree 3 with i = 5 fills columns 2 to 5.
  // The others keep what they held, so the block has to come in zeroed.
  for (int32_t r = 0; r <= m; ++r) e[i - m + r] = o->splbwork[r];
}

void truncated_power(const zcefdesc *o, double x, const double *t, int32_t K, double *e) {
  const int32_t m = o->spldegree;
  if (o->splpowers == 2) *e++ = 1;
  if (o->splpowers != 0 && m > 0) {
    double p = 1;
    for (int32_t k = 0; k < m; ++k) *e++ = p *= x;
  }
  int32_t power = m;
  for (int32_t j = 0; j < K; ++j) {
    power = knot_power(t, j, m, power);
    *e++ = positive_power(x - t[j], power);
  }
}

void natural_cubic(const zcefdesc *o, double x, const double *t, int32_t K, double *e) {
  if (o->splpowers == 2) *e++ = 1;
  if (o->splpowers != 0) *e++ = x;
  if (K <= 2) return;
  const double last = t[K - 1];
  const double f = positive_power(x - last, 3);
  // g is the term of the last knot but one. Taking it from each column cancels the cubic and
  // square parts beyond the last knot: knots 0, 1, 2 give 6, 9, 12 at x = 3, 4, 5, a straight
  // line. The divisors need the last knot to differ from the others; spline_knots refuses equal
  // neighbours for this.
  const double g = (positive_power(x - t[K - 2], 3) - f) / (last - t[K - 2]);
  int32_t power = 3;
  for (int32_t j = 0; j < K - 2; ++j) {
    power = knot_power(t, j, 3, power);
    *e++ = (positive_power(x - t[j], power) - f) / (last - t[j]) - g;
  }
}

double standardised(const zcefpoly *p, int32_t k, double x) {
  switch (p->pstdmode) {
    case 1: return x - p->ploc[k];
    case 2: return x / p->pscale[k];
    case 3: return (x - p->ploc[k]) / p->pscale[k];
    default: return x;
  }
}

}  // namespace

extern "C" {

void zcefspline(const zdesctx *ctx, const zcef *c, double *v) {
  const zcefdesc *o = c->opts;
  for (int32_t k = 0; k < c->nnum; ++k) {
    const double x = ctx->contvals[c->num[k]];
    const double *t = o->splknots[k];
    const int32_t K = o->splknotcnt[k];
    double *block = v + static_cast<int64_t>(k) * o->splcols;
    if (o->splbasis == 1) {
      bspline(o, x, t, K, block);
    } else if (o->splnatural) {
      natural_cubic(o, x, t, K, block);
    } else {
      truncated_power(o, x, t, K, block);
    }
  }
}

void zcefpolyval(const zdesctx *ctx, const zcef *c, double *v) {
  const zcefpoly *p = c->poly;
  const int32_t n = p->pnvars;
  double *u = p->pstdval;
  for (int32_t k = 0; k < n; ++k) v[k] = u[k] = standardised(p, k, ctx->contvals[p->pvars[k]]);
  int32_t q = n;
  for (int32_t d = 1; d < p->pdegree; ++d) {
    for (int32_t k = 0; k < n; ++k) {
      // Variable k multiplies the terms of degree d from its own start on, which yields terms of
      // degree d + 1. Two variables a and b with starts 0 and 1 and end 2 put aa, ab, bb into v[2]
      // to v[4].
      for (int32_t at = p->ptermstart[(d - 1) * n + k]; at < p->pdegend[d]; ++at) {
        v[q++] = is_missing(u[k]) || is_missing(v[at]) ? standard_missing() : u[k] * v[at];
      }
    }
  }
}

}  // extern "C"
