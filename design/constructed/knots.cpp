// Knot placement for the B-spline basis: m left boundary knots just below the data, the
// interior knots, and max(1, m) right boundary knots just above it.
#include "design/constructed/knots.h"

#include <cmath>

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/pctread.h"
#include "host/failure.h"
#include "host/missing.h"

namespace {

constexpr double kMargin = 1.110223024625157e-13;    // 500 times the double epsilon
constexpr double kLogSmallest = -708.3964185322641;  // log of the smallest normal double
constexpr double kLogMargin = -29.829045290694964;

double *doubles(zpool *pool, int64_t n) {
  if (n <= 0) return nullptr;
  void *b = pool->alloc(pool, n * 8, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return static_cast<double *>(b);
}

int32_t *ints(zpool *pool, int64_t n) {
  if (n <= 0) return nullptr;
  void *b = pool->alloc(pool, n * 4, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return static_cast<int32_t *>(b);
}

// High degrees need a wider margin, so that the basis recursion does not underflow.
double margin(int32_t m) {
  double e = kMargin;
  if (m > 0 && kLogSmallest / (2 * m) > kLogMargin) {
    while (std::log(e) < kLogSmallest / (2 * m)) e *= 100;
  }
  return e;
}

// The nearest value past the bound by at least the margin, widening it tenfold while the
// step is lost in rounding. A bound that is not finite gives up at once.
double beyond(double bound, double e, double direction) {
  double x = bound + direction * e;
  while (std::isfinite(x) && x == bound) {
    e *= 10;
    x = bound + direction * e;
  }
  return x;
}

// 2 to the power of a multiscale level; a level past 30 asks for more knots than a design can
// have columns, and the allocation refuses it.
int32_t scale_knots(int32_t level) { return level <= 0 ? 1 : level > 30 ? 2147483647 / 4 : 1 << level; }

void refuse(zdesinfo *d, int32_t number, const qvvardesc *var) {
  qvmsg(qvcat_effects, number, var != nullptr ? var->namelen : 0, var != nullptr ? var->name : "");
  if (d->severity < 112) d->severity = 112;
}

bool uses_repeat(const zcefdesc *o) {
  return o->splknotmeth == zknot_list || o->splknotmeth == zknot_frac || o->splknotmeth == zknot_pctl || o->splrangesw;
}

}  // namespace

extern "C" {

int32_t zknots(zcef *cef, zdesinfo *d, zpool *pool, const zknotpass *pass) {
  zcefdesc *o = cef->opts;
  const int32_t m = o->spldegree;
  const int32_t right = m > 1 ? m : 1;
  // A negative count or degree places none of those knots, so the array holds what is written.
  const int32_t wanted = o->spllevel != nullptr ? scale_knots(*o->spllevel) : o->splnknots;
  const int32_t interior = wanted > 0 ? wanted : 0;
  const int32_t left = m > 0 ? m : 0;
  o->spltotknots = 0;
  if (m > 0) o->spldwork = doubles(pool, 2LL * m);
  o->splknotcnt = ints(pool, cef->nnum);
  o->splknots = static_cast<double **>(static_cast<void *>(doubles(pool, cef->nnum)));
  int32_t K = 0;

  for (int32_t i = 0; i < cef->nnum; ++i) {
    const zcontvar &v = d->vars[cef->num[i]];
    const double lo = v.centre - v.halfrange, hi = v.centre + v.halfrange;
    const double e = margin(m);
    const double a = beyond(lo, e, -1), b = beyond(hi, e, 1);

    if (o->splknotmeth == zknot_full) {
      K = o->splnknots;
      const double *t = o->splvalues;
      const int32_t top = K - right - 1;
      if (K <= left || lo > t[left] || (top >= 0 && t[top] > hi)) {
        refuse(d, msg_effect_interior_knots_outside_range, v.desc);
        return 1;
      }
      o->splknots[i] = o->splvalues;
      o->splknotcnt[i] = K;
      o->spltotknots += K;
      continue;
    }
    if (o->splknotmeth == zknot_list && interior > 0 && (lo > o->splvalues[0] || o->splvalues[interior - 1] > hi)) {
      refuse(d, msg_effect_knots_outside_range, v.desc);
      return 1;
    }

    K = left + right + interior;
    double *t = doubles(pool, K);
    const double h = (hi - lo) / (interior + 1);
    const bool low_given = !is_missing(o->spllowbound) && o->spllowbound < a;
    const bool high_given = !is_missing(o->splhighbound) && o->splhighbound > b;
    int32_t n = 0;

    if (m > 0) {
      if (low_given) {
        const double L = o->spllowbound;
        t[n++] = L;
        for (int32_t j = 1; j < m; ++j) t[n++] = L + j * (a - L) / (m - 1);
      } else if (uses_repeat(o)) {
        for (int32_t j = 0; j < m; ++j) t[n++] = a;
      } else {
        for (int32_t j = 0; j < m; ++j) t[n++] = (lo - (m - 1) * h) + j * h;
        t[n - 1] = a;
      }
    }

    double running = lo;
    zpct::Reader pct{};
    if (o->splknotmeth == zknot_pctl) {
      pct.file = pass->files[pass->fileslot[cef->num[i]]];
      pct.freq = pass->sumfreq != 0;
      pct.n = pct.freq ? pass->sumfreq : pass->nobs;
      qvufreset(pct.file, 0);
    }
    for (int32_t j = 1; j <= interior; ++j) {
      switch (o->splknotmeth) {
        case zknot_list: t[n++] = o->splvalues[j - 1]; break;
        case zknot_frac: t[n++] = lo + o->splvalues[j - 1] * (hi - lo); break;
        case zknot_pctl:
          t[n++] = pct.knot(o->splpctdef == 2 ? static_cast<double>(j) / (interior + 1) : o->splpcts[j - 1] / 100);
          break;
        default:
          running += h;
          t[n++] = running;
          break;
      }
    }

    if (high_given) {
      const double U = o->splhighbound;
      if (m <= 1) {
        t[n++] = U;
      } else {
        for (int32_t j = 0; j < m; ++j) t[n++] = b + j * (U - b) / (m - 1);
      }
    } else if (uses_repeat(o)) {
      for (int32_t j = 0; j < right; ++j) t[n++] = b;
    } else {
      const int32_t first = n;
      for (int32_t j = 0; j < right; ++j) {
        running += h;
        t[n++] = running;
      }
      t[first] = b;
    }
    o->splknots[i] = t;
    o->splknotcnt[i] = K;
    o->spltotknots += K;
  }

  o->splcols = m > 0 ? K + 1 - m : K;
  if (m != -1) o->splbwork = doubles(pool, m + 1);
  cef->ncols = o->splcols * cef->nnum;
  return 0;
}

}  // extern "C"
