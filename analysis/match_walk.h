// The allowed controls of one treated unit without collecting them: for the PS and LPS
// distances nearest first, so that a walk can end a side once the distance alone settles
// what is left; for the Mahalanobis distance every control of the caliper window.
#pragma once

#include <cstdint>

#include "analysis/matchsets.h"

// What a visit asks of the walk.
enum class qrn_walk : int32_t { go_on, end_side, end_walk };

// Calls visit(k, d) for every control k of the region that the treated unit in the treated
// view may be paired with (qrn_pair_distance), with the pair's distance d. Before a control is
// tried, bound(e) sees the score distance e of the next control on that side (0 for MAH); its
// end_side ends that side. The walk is the same for the same data, whatever the visits do.
template <typename Bound, typename Visit>
void qrn_walk_pairs(qrn_state *s, Bound bound, Visit visit);

// The distance on the scale of the pairs' distances between two scores (PS or LPS), or 0 for
// the Mahalanobis distance, whose order the scores do not give.
double qrn_walk_distance(const qrn_state *s, double p, double q);

// The window of controls a treated unit's allowed pairs lie in: the caliper window, or every
// control; false when it is empty.
bool qrn_pair_window(qrn_state *s, double p, int32_t *first, int32_t *last);

template <typename Bound, typename Visit>
void qrn_walk_pairs(qrn_state *s, Bound bound, Visit visit) {
  const qrn_matchsets &m = *s->matchsets;
  const double p = *s->trtview.slot[qrn_trt_ps];
  int32_t first = 0, last = 0;
  if (!qrn_pair_window(s, p, &first, &last)) return;
  const double *ps = m.ctl_ps;
  auto try_one = [&](int32_t k) {
    double d = 0;
    if (!m.ctl_inregion[k] || qrn_pair_distance(s, k, &d) != 0) return qrn_walk::go_on;
    return visit(k, d);
  };
  if (s->stat == qrn_stat_mah) {
    for (int32_t k = first; k <= last; ++k) {
      if (try_one(k) == qrn_walk::end_walk) return;
    }
    return;
  }
  int32_t start = qrn_nearest_ps(s, p, ps, m.n_c);
  start = start < first ? first : start > last ? last : start;
  int32_t lo = start, hi = start + 1;
  bool lo_open = true, hi_open = true;
  while (true) {
    lo_open = lo_open && lo >= first;
    hi_open = hi_open && hi <= last;
    if (!lo_open && !hi_open) return;
    const double dl = lo_open ? qrn_walk_distance(s, p, ps[lo]) : 0;
    const double dh = hi_open ? qrn_walk_distance(s, p, ps[hi]) : 0;
    // The lower side on a tie, as the nearest-control search of ASCENDING order.
    const bool take_lo = lo_open && (!hi_open || dl <= dh);
    if (bound(take_lo ? dl : dh) == qrn_walk::end_side) {
      (take_lo ? lo_open : hi_open) = false;
      continue;
    }
    const qrn_walk w = try_one(take_lo ? lo : hi);
    if (w == qrn_walk::end_walk) return;
    if (w == qrn_walk::end_side) (take_lo ? lo_open : hi_open) = false;
    if (take_lo) {
      --lo;
    } else {
      ++hi;
    }
  }
}
