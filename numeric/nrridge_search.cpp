// The line search of the Newton-Raphson optimiser: a ratio test against the constraints not
// yet active, then backtracking with a sufficient-decrease test.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "numeric/kernels.h"
#include "numeric/nrridge.h"
#include "numeric/nrridge_impl.h"

namespace {

constexpr double kRelEps = 1.110223024625157e-13;  // 500 units of double rounding
constexpr double kHalfEps = 1.110223024625157e-16;
constexpr double kBlockNow = 1e-5;    // a blocking constraint this close is added
constexpr double kSlopeShare = 0.05;  // share of the predicted decrease required
constexpr double kExpand = 1.2;

struct Search {
  void *ctx;
  znropts *o;
  znrwork *w;
  const double *p;
  znrobjfn objfn;
  int32_t n;
  double f0;
  double slope;
  bool nan_seen = false;  // a trial point had an objective that is not a number

  // parm = xprev + t*p and the objective there.
  double at(double t) {
    zaxpyto(w->parm, w->xprev, p, n, t);
    const double f = objfn(ctx);
    if (f != f) nan_seen = true;
    return f;
  }
  void place(double t) const { zaxpyto(w->parm, w->xprev, p, n, t); }

  // No acceptable step: back to the point the iteration started from, rather than leaving
  // parm at the last (rejected) trial point.
  double fail() const {
    std::memcpy(w->parm, w->xprev, n * sizeof(double));
    return nan_seen ? -1.0 : 0.0;
  }

  double accept(double t, double f, double tmax) {
    if (!o->noexpand) {
      while (tmax > kExpand * t) {
        const double f2 = at(kExpand * t);
        if (slope * t >= f - f2) break;
        t *= kExpand;
        f = f2;
      }
      // When the expansion reaches tmax the last expanded step, which still decreases the
      // objective sufficiently, is accepted like any other.
    }
    place(t);
    w->fprev = f0;
    w->fval = f;
    return t;
  }

  double backtrack(double t, double tmin, double tmax) {
    if (t <= tmin) return fail();
    do {
      const double f = at(t);
      if (f0 - f >= slope * t) return accept(t, f, tmax);
      t /= 2.0;
    } while (t > tmin);
    return fail();
  }
};

}  // namespace

extern "C" {

double znrrlinesrch(void *ctx, znropts *o, znrwork *w, const double *p, double *ridge, znrobjfn objfn) {
  const int32_t n = o->nparm;
  const double *x = w->parm;
  Search s{ctx, o, w, p, objfn, n, w->fval, 0.0};
  if (znrm2(n, 1, x) * kRelEps >= znrm2(n, 1, p)) {
    w->fprev = s.f0;
    return 0.0;
  }

  double tmax = 10.0;
  double tmin = kRelEps;
  int32_t blocking = -1;
  if (o->bounded) {
    const double *free = w->scratch;
    for (int32_t i = 0; i < n; ++i) {
      if (free[i] == 0.0) continue;
      const double d = -p[i];
      if (std::fabs(d) < kHalfEps) continue;
      const bool up = p[i] > 0.0;
      if (up ? w->upper[i] == DBL_MAX : w->lower[i] == -DBL_MAX) continue;
      const double r = (x[i] - (up ? w->upper[i] : w->lower[i])) / d;
      if (r <= tmax) {  // among equal ratios the later parameter wins
        tmax = r > 0.0 ? r : 0.0;
        blocking = i;
        tmin = tmin < tmax ? tmin : tmax;
      }
    }
  } else {
    const int32_t m = o->neq + o->nineq;
    for (int32_t i = o->nactive; i < m; ++i) {
      const double *row = w->cmat + static_cast<int64_t>(i) * n;
      const double toward = -zddot(row, p, n);
      if (toward <= 0.0) continue;
      const double r = (zddot(row, x, n) - w->crhs[i]) / toward;
      if (r <= tmax) {
        tmax = r;
        blocking = i;
        tmin = tmin < r ? tmin : r;
      }
    }
  }

  s.slope = kSlopeShare * -zddot(w->grad, p, n);
  if (kRelEps * std::fabs(s.f0) > s.slope) return 0.0;
  const double t1 = (tmax < 2.0 ? tmax : 2.0) / 2.0;
  if (blocking < 0) return s.backtrack(t1, tmin, tmax);

  s.place(tmax);
  if (tmax <= kBlockNow) {
    znrraddcon(o, w, blocking, ridge);  // parm stays at the constraint, fval as it was
    return 0.0;
  }
  const double fA = objfn(ctx);
  if (fA != fA) s.nan_seen = true;
  const double fB = s.at(t1);
  const bool to_block = fB > fA;
  const double tbest = to_block ? tmax : t1;
  double fbest = to_block ? fA : fB;
  if (s.f0 - fbest > s.slope * tbest) {
    if (to_block) {
      fbest = s.at(tmax);
      znrraddcon(o, w, blocking, ridge);
    }
    return s.accept(tbest, fbest, tmax);
  }
  return s.backtrack(t1, tmin, tmax);
}
}
