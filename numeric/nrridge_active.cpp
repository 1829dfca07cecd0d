// The active set of the Newton-Raphson optimiser: start checks, adding and dropping
// constraints. In linear mode the rows of cmat stay as given; only their order changes, and
// the reflectors are built from copies.
#include <cmath>
#include <cstring>
#include <utility>

#include "numeric/factor.h"
#include "numeric/kernels.h"
#include "numeric/nrridge.h"
#include "numeric/nrridge_impl.h"

namespace {

constexpr double kFeasible = 1e-12;  // relative slack of the start checks

double *row(znrwork *w, int32_t i, int32_t n) { return w->cmat + static_cast<int64_t>(i) * n; }

void swap_rows(znrwork *w, int32_t i, int32_t j, int32_t n) {
  double *a = row(w, i, n);
  double *b = row(w, j, n);
  std::memcpy(w->scratch, a, n * sizeof(double));
  std::memcpy(a, b, n * sizeof(double));
  std::memcpy(b, w->scratch, n * sizeof(double));
  std::swap(w->crhs[i], w->crhs[j]);
  std::swap(w->clist[i], w->clist[j]);
}

// Reflector `at` from the row at that position, after the reflectors before it. A row that
// depends on the active ones gives a zero scale factor: its reflector is the identity.
void build_reflector(znrwork *w, int32_t at, int32_t n) {
  double *v = w->scratch;
  std::memcpy(v, row(w, at, n), n * sizeof(double));
  for (int32_t r = 0; r < at; ++r) zhhapp(v, w->hhvec, r, w->hhbeta[r], 1, n);
  zhhgen(v, w->hhvec, &w->hhbeta[at], at, 1, n);
}

}  // namespace

extern "C" {

int32_t znrrbndinit(znropts *o, znrwork *w) {
  const int32_t n = o->nparm;
  o->nactive = 0;
  for (int32_t i = 0; i < n; ++i) {
    w->scratch[i] = 1.0;
    w->clist[i] = -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (w->parm[i] < w->lower[i] || w->parm[i] > w->upper[i]) return znr_infeasible;
  }
  return 0;
}

int32_t znrrlininit(znropts *o, znrwork *w) {
  const int32_t n = o->nparm;
  const int32_t m = o->neq + o->nineq;
  o->nactive = 0;
  for (int32_t i = 0; i < m; ++i) w->clist[i] = i;
  double ridge = 0.0;
  for (int32_t i = 0; i < o->neq; ++i) {
    const double r = zddot(row(w, i, n), w->parm, n);
    if (std::fabs(r - w->crhs[i]) > std::fmax(1.0, std::fabs(r)) * kFeasible) {
      return znr_infeasible;
    }
    znrraddcon(o, w, i, &ridge);
  }
  for (int32_t i = o->neq; i < m; ++i) {
    const double r = zddot(row(w, i, n), w->parm, n);
    if (w->crhs[i] - std::fmax(1.0, std::fabs(r)) * kFeasible > r) return znr_infeasible;
  }
  return 0;
}

void znrraddcon(znropts *o, znrwork *w, int32_t q, double *ridge) {
  const int32_t a = o->nactive;
  *ridge = 0.0;
  if (o->bounded) {
    w->scratch[q] = 0.0;
    w->clist[a] = q;
    o->nactive = a + 1;
    return;
  }
  const int32_t n = o->nparm;
  if (q != a) swap_rows(w, q, a, n);
  build_reflector(w, a, n);
  o->nactive = a + 1;
}

void znrrdropcon(znropts *o, znrwork *w, int32_t q, double *ridge) {
  const int32_t n = o->nparm;
  if (o->bounded) {
    // Releasing a parameter that is not fixed leaves the list as it is.
    if (q < 0 || q >= n) return;
    int32_t at = 0;
    while (at < o->nactive && w->clist[at] != q) ++at;
    if (at < o->nactive) {
      for (int32_t i = at; i + 1 < o->nactive; ++i) w->clist[i] = w->clist[i + 1];
      o->nactive -= 1;
      w->clist[o->nactive] = -1;
    }
    w->scratch[q] = 1.0;
    *ridge = 0.0;
    return;
  }
  // Only an active row position can be released.
  if (q < 0 || q >= o->nactive) return;
  const int32_t a = o->nactive - 1;
  o->nactive = a;
  *ridge = 0.0;
  if (q == a) return;
  swap_rows(w, q, a, n);
  for (int32_t r = q; r < a; ++r) build_reflector(w, r, n);
}
}
