// The Newton-Raphson driver: reduced Hessian, ridge, factorisation, direction, final check.
#include <cmath>
#include <cstring>

#include "base/keys.h"
#include "numeric/factor.h"
#include "numeric/kernels.h"
#include "numeric/nrridge.h"
#include "numeric/nrridge_impl.h"

namespace {

inline int64_t packed(int64_t k) { return k * (k + 1) / 2; }
inline int64_t diag(int64_t i) { return packed(i) + i; }

// Carves the work block; returns the step vector and, in bound mode, the gather vector.
void carve(znropts *o, znrwork *w, double **step, double **gather) {
  const int64_t n = o->nparm;
  double *at = w->block;
  if (o->bounded) {
    w->fac = at, at += packed(n);
    w->scratch = at, at += n;
    *step = at, at += n;
    *gather = at, at += n;
    if (w->clist == nullptr) w->clist = reinterpret_cast<int32_t *>(at);
    return;
  }
  const int64_t m = static_cast<int64_t>(o->neq) + o->nineq;
  const int64_t full = n * n > packed(n) + n ? n * n : packed(n) + n;
  w->fac = at, at += full;
  w->scratch = at, at += n;
  w->hhvec = at, at += m * n;
  w->hhbeta = at, at += m;
  *step = at, at += n;
  *gather = nullptr;
  w->clist = reinterpret_cast<int32_t *>(at);
}

// Factors the k x k packed fac; false at the first pivot not above e (a NaN one included).
bool factor(double *fac, int32_t k, double e, void (*between)(void)) {
  return zcholblk(fac, k, e, nullptr, nullptr, between) == k;
}

// Rows of a factorisation between two calls of the caller's stop point, as zcholblk takes them.
constexpr int32_t kRowsBetween = 32;

// After convergence with a ridge: the full Hessian must factor with the last tolerance.
int32_t final_check(void *ctx, znropts *o, znrwork *w, double e, znrupdfn updfn) {
  const int32_t n = o->nparm;
  if (o->finalupd) updfn(ctx);
  std::memcpy(w->fac, w->hess, packed(n) * sizeof(double));
  for (int32_t k = 0; k < n; ++k) {
    if (o->between != nullptr && k > 0 && k % kRowsBetween == 0) o->between();
    const double s = zcholrow(k, w->fac, e);
    if (e > w->fac[diag(k)] || s != s) return znr_notpd;
  }
  return znr_converged;
}

}  // namespace

extern "C" {

void znrrredhess(znropts *o, znrwork *w) {
  const int32_t n = o->nparm;
  const int32_t a = o->nactive;
  if (a == 0) {
    std::memcpy(w->fac, w->hess, packed(n) * sizeof(double));
    return;
  }
  if (o->bounded) {
    const double *free = w->scratch;
    int64_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (free[i] == 0.0) continue;
      for (int32_t j = 0; j <= i; ++j) {
        if (free[j] != 0.0) w->fac[out++] = w->hess[packed(i) + j];
      }
    }
    return;
  }
  // Q'HQ with Q the product of the active reflectors; its trailing block is Z'HZ.
  double *F = w->fac;
  zunpack(w->hess, F, n);
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t r = 0; r < a; ++r) zhhapp(F + c, w->hhvec, r, w->hhbeta[r], n, n);
  }
  for (int32_t row = a; row < n; ++row) {
    for (int32_t r = 0; r < a; ++r) {
      zhhapp(F + static_cast<int64_t>(row) * n, w->hhvec, r, w->hhbeta[r], 1, n);
    }
  }
  zpackcpy(F, F, a + 1, n, n);
}

double znrrridgeadd(znrwork *w, znropts *o, double ridge) {
  const int32_t k = o->nparm > o->nactive ? o->nparm - o->nactive : 0;
  const int64_t N = packed(k);
  if (N == 0) return 0.0;
  double c = 0.0;
  if (ridge > 0.0) {
    double ss = 0.0;
    for (int64_t i = 0; i < N; ++i) ss += w->fac[i] * w->fac[i];
    c = ridge * std::sqrt(ss) / static_cast<double>(N);
    if (c < o->tol) c = 1.0;
  }
  double largest = 0.0;
  for (int32_t i = 0; i < k; ++i) {
    w->fac[diag(i)] += c;
    if (w->fac[diag(i)] > largest) largest = w->fac[diag(i)];
  }
  return o->tol * largest;
}

void znrrstep(znropts *o, znrwork *w, double *p, double *gather) {
  const int32_t n = o->nparm;
  const int32_t a = o->nactive;
  const int32_t k = n > a ? n - a : 0;
  if (o->bounded) {
    const double *free = w->scratch;
    int32_t f = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (free[j] != 0.0) gather[f++] = w->grad[j];
    }
    zfsolve(k, w->fac, gather);
    zbsolve(k, w->fac, gather);
    f = 0;
    for (int32_t j = 0; j < n; ++j) p[j] = free[j] != 0.0 ? -gather[f++] : 0.0;
    return;
  }
  // p = -Z (Z'HZ)^-1 Z'g, with Z'g the trailing part of Q'g.
  std::memcpy(p, w->grad, n * sizeof(double));
  for (int32_t r = 0; r < a; ++r) zhhapp(p, w->hhvec, r, w->hhbeta[r], 1, n);
  for (int32_t i = 0; i < a && i < n; ++i) p[i] = 0.0;
  if (k > 0) {
    zfsolve(k, w->fac, p + a);
    zbsolve(k, w->fac, p + a);
  }
  for (int32_t r = a - 1; r >= 0; --r) zhhapp(p, w->hhvec, r, w->hhbeta[r], 1, n);
  for (int32_t i = 0; i < n; ++i) p[i] = -p[i];
}

int32_t znrridge(void *ctx, znrwork *w, znropts *o, double *ridge, znrobjfn objfn, znrupdfn updfn, znrconvfn convfn) {
  if (o->usedefaults) {
    o->maxiter = 50;
    o->tol = 1e-6;
    o->maxridge = 1024.0;
    o->ridge0 = 0.3125;
    o->ridgefac = 4.0;
    o->finalupd = 0;
    o->noexpand = 1;
  }
  const int32_t n = o->nparm;
  w->fval = objfn(ctx);
  updfn(ctx);
  double *step = nullptr;
  double *gather = nullptr;
  carve(o, w, &step, &gather);
  *ridge = 0.0;
  if ((o->bounded ? znrrbndinit(o, w) : znrrlininit(o, w)) != 0) return znr_infeasible;

  int32_t empty_steps = 0;
  for (int32_t iter = 0; iter < o->maxiter; ++iter) {
    *ridge = 0.0;
    std::memcpy(w->xprev, w->parm, n * sizeof(double));
    znrrredhess(o, w);
    double e;
    for (;;) {
      e = znrrridgeadd(w, o, *ridge);
      if (factor(w->fac, n > o->nactive ? n - o->nactive : 0, e, o->between)) break;
      *ridge = *ridge == 0.0 ? o->ridge0 : *ridge * o->ridgefac;
      if (*ridge > o->maxridge) {
        std::memcpy(w->parm, w->xprev, n * sizeof(double));
        return znr_ridgelimit;
      }
      znrrredhess(o, w);
    }
    znrrstep(o, w, step, gather);

    const int32_t active_before = o->nactive;
    const double t = znrrlinesrch(ctx, o, w, step, ridge, objfn);
    if (t <= 0.0) {
      if (empty_steps > n) return znr_iterations;
      ++empty_steps;
      if (o->nactive > active_before) continue;
    } else {
      empty_steps = 0;
    }

    updfn(ctx);
    int32_t rc = convfn(ctx);
    // A point whose objective or gradient is not a number is no solution, nor is the point a
    // search fell back to after meeting such objectives, whatever the convergence test says
    // (a test on the change of the parameters sees no change there): go on, and the empty
    // steps end the run with a failure.
    if (rc == 0 && (t < 0.0 || w->fval != w->fval || zanynan(w->grad, n))) rc = 1;
    if (rc == 0) return *ridge <= 0.0 ? znr_converged : final_check(ctx, o, w, e, updfn);
    if (rc < 0) znrrdropcon(o, w, static_cast<int32_t>(-static_cast<int64_t>(rc) - 1), ridge);
  }
  return znr_iterations;
}
}
