// Nearest-control search on the PS or LPS distance over the controls in ascending PS order.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "analysis/match/sets.h"
#include "analysis/match/ties.h"
#include "analysis/scores.h"
#include "numeric/kernels.h"
#include "numeric/tolerance.h"

namespace {

constexpr double kLogitCap = 22.921290011601805;

double score_distance(const qrn_matchopts *match, double a, double b) {
  if (match->stat == qrn_stat_lps) return std::fabs(qrn_clamped_logit(a) - qrn_clamped_logit(b));
  return std::fabs(a - b);
}

double caliper_distance(const qrn_matchopts *match, double a, double b) {
  if (match->calscale == qrn_stat_lps) return std::fabs(qrn_clamped_logit(a) - qrn_clamped_logit(b));
  return std::fabs(a - b);
}

// Whether the nearest control below, at distance f, goes before the nearest above, at u.
bool lower_wins(const qrn_streams *streams, double f, double u) {
  return qrn_tie_takes_lower(qrn_tie_search_lean(streams), f, u, kQrnSearchTie);
}

bool exact_match(const qrn_work *work, const qrn_matchsets &m, int32_t k) {
  if (m.n_e == 0) return true;
  const double *t = reinterpret_cast<const double *>(work->trtview.block[qrn_trtb_exact]);
  const double *c = m.ctl_exact + static_cast<int64_t>(k) * m.n_e;
  for (int32_t j = 0; j < m.n_e; ++j) {
    if (std::fabs(t[j] - c[j]) > 0.1) return false;
  }
  return true;
}

bool available(const qrn_matchopts *match, const qrn_work *work, const qrn_matchsets &m, int32_t k) {
  if (!exact_match(work, m, k)) return false;
  if (m.ctl_setid[k] == 0) return true;
  if (!match->replace) return false;
  for (int32_t j = 0; j < m.pick_count; ++j) {
    if (m.pick_list[j] == k) return false;
  }
  return true;
}

// The Mahalanobis distance between the treated unit in the view and control k.
double mah_distance(const qrn_work *work, qrn_mahdist *mah, const qrn_matchsets &m, int32_t k) {
  const double *c = m.ctl_mah + int64_t{k} * m.m;
  const double *x = reinterpret_cast<const double *>(work->trtview.block[qrn_trtb_stats]);
  double *dev = mah->dev;
  for (int32_t i = 0; i < mah->nvars; ++i) dev[i] = c[i] - x[i];
  if (mah->ps_on) dev[mah->ps] = c[mah->ps] - *work->trtview.slot[qrn_trt_ps];
  if (mah->lps_on) dev[mah->lps] = c[mah->lps] - *work->trtview.slot[qrn_trt_lps];
  double d = 0;
  zquadform(mah->cov_inv, m.m, dev, 1, &d, mah->work, 0);
  return mah->take_sqrt ? std::sqrt(d > 0 ? d : 0) : d;
}

// The nearest control at or above k (at or below k) not yet in a set; n_c (-1) when none.
int32_t free_at_or_above(int32_t *up, int32_t k) {
  int32_t *u = up + 1;
  while (u[k] != k) k = u[k] = u[u[k]];
  return k;
}

int32_t free_at_or_below(int32_t *down, int32_t k) {
  int32_t *d = down + 1;
  while (d[k] != k) k = d[k] = d[d[k]];
  return k;
}

// Bisection for x, then the tie rule between the two neighbours (ties.h); a control at x
// itself ends it.
int32_t bisect(const qrn_matchopts *match, const qrn_streams *streams, double x, const double *ps, int32_t n) {
  int32_t lo = 0, hi = n - 1;
  while (lo < hi - 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (x > ps[mid]) {
      lo = mid;
    } else if (x < ps[mid]) {
      hi = mid;
    } else {
      return mid;
    }
  }
  return lower_wins(streams, score_distance(match, x, ps[lo]), score_distance(match, ps[hi], x)) ? lo : hi;
}

}  // namespace

extern "C" {

void qrn_control_taken(qrn_matchsets *m, int32_t k) {
  if (m->free_up == nullptr) return;
  m->free_up[k + 1] = k + 1;
  m->free_down[k + 1] = k - 1;
}

double qrn_clamped_logit(double x) {
  if (x < ztiny) return -kLogitCap;
  if (x > 1.0 - ztiny) return kLogitCap;
  return std::log(x / (1.0 - x));
}

int32_t qrn_nearest_ps(const qrn_matchopts *match, const qrn_streams *streams, double x, const double *ps, int32_t n) {
  return bisect(match, streams, x, ps, n);
}

int32_t qrn_caliper_window(const qrn_matchopts *match, const qrn_group *group, double x, const double *ps, int32_t n,
                           int32_t *first, int32_t *last) {
  const double w = group->scores.caliper_eff;
  double a = x - w, b = x + w;
  if (match->calscale == qrn_stat_lps) {
    a = qrn_logistic(qrn_clamped_logit(x) - w);
    b = qrn_logistic(qrn_clamped_logit(x) + w);
  }
  if (n <= 0 || a > ps[n - 1] || b < ps[0]) return 1;
  if (a < group->scores.reg_lo - ztiny) a = group->scores.reg_lo;
  if (b > group->scores.reg_hi + ztiny) b = group->scores.reg_hi;
  // Every control within ztiny of the bounds, however many share a score there.
  *first = static_cast<int32_t>(std::lower_bound(ps, ps + n, a - ztiny) - ps);
  *last = static_cast<int32_t>(std::upper_bound(ps, ps + n, b + ztiny) - ps) - 1;
  return 0;
}

int32_t qrn_pair_distance(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work, qrn_mahdist *mah,
                          int32_t k, double *dist) {
  const qrn_matchsets &m = *group->matchsets;
  if (!exact_match(work, m, k)) return 1;
  const double p = *work->trtview.slot[qrn_trt_ps], q = m.ctl_ps[k];
  const double dl = std::fabs(qrn_clamped_logit(p) - qrn_clamped_logit(q)), dp = std::fabs(p - q);
  if (match->caliperon && (match->calscale == qrn_stat_lps ? dl : dp) > group->scores.caliper_tol) return 1;
  *dist = match->stat == qrn_stat_mah ? mah_distance(work, mah, m, k) : match->stat == qrn_stat_lps ? dl : dp;
  return 0;
}

int32_t qrn_nearest_control(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                            const qrn_work *work, qrn_mahdist *mah, double *dist) {
  const qrn_matchsets &m = *group->matchsets;
  const double p = *work->trtview.slot[qrn_trt_ps];
  const double rlo = group->scores.reg_lo - ztiny, rhi = group->scores.reg_hi + ztiny;
  if (p < rlo || p > rhi) return -1;
  const double *ps = m.ctl_ps;
  const int32_t n = m.n_c;
  *dist = DBL_MAX;
  if (n == 0) return -1;
  if (match->stat == qrn_stat_mah) {
    // The caliper only shapes the window; the nearest by distance wins (ties.h).
    int32_t first = 0, last = n - 1;
    if (match->caliperon) {
      if (qrn_caliper_window(match, group, p, ps, n, &first, &last) != 0) return -1;
    } else {
      while (first < n && ps[first] < rlo) ++first;
      while (last >= 0 && ps[last] > rhi) --last;
    }
    int32_t best = -1;
    for (int32_t k = first; k <= last; ++k) {
      if (!available(match, work, m, k)) continue;
      const double d = mah_distance(work, mah, m, k);
      if (qrn_tie_goes_before(d, k, *dist, best, true)) {
        *dist = d;
        best = k;
      }
    }
    return best;
  }
  int32_t k = bisect(match, streams, p, ps, n);
  if (!(ps[k] >= rlo && ps[k] <= rhi && available(match, work, m, k))) {
    // Outward from the nearest score; distances grow along each side, so the first available
    // control the tie rule picks is the nearest.
    int32_t lo = k - 1, hi = k + 1;
    const bool links = m.free_up != nullptr;
    for (;;) {
      if (links) {
        lo = free_at_or_below(m.free_down, lo);
        hi = free_at_or_above(m.free_up, hi);
      }
      const bool lo_out = lo < 0 || ps[lo] < rlo, hi_out = hi >= n || ps[hi] > rhi;
      if (lo_out && hi_out) return -1;
      const bool take_lo = hi_out || (!lo_out && lower_wins(streams, score_distance(match, p, ps[lo]),
                                                            score_distance(match, p, ps[hi])));
      const int32_t c = take_lo ? lo : hi;
      if (available(match, work, m, c)) {
        k = c;
        break;
      }
      if (take_lo) {
        --lo;
      } else {
        ++hi;
      }
    }
  }
  // A caliper miss ends the search, also when the caliper's scale is not the distance's
  // (docs/guide.md).
  if (match->caliperon && caliper_distance(match, p, ps[k]) > group->scores.caliper_tol) return -1;
  *dist = score_distance(match, p, ps[k]);
  return k;
}

}  // extern "C"
