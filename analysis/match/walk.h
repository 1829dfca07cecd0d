// The allowed controls of one treated unit without collecting them: for the PS and LPS
// distances nearest first, so that a walk can end a side once the distance alone settles
// what is left; for the Mahalanobis distance every control of the caliper window.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "analysis/match/sets.h"
#include "analysis/match/ties.h"
#include "state/group.h"
#include "state/match.h"
#include "state/run.h"
#include "state/streams.h"
#include "state/work.h"

// What a visit asks of the walk: skip_block passes over the rest of the visited control's block
// of kQrnWalkBlock controls (aligned on multiples of it) on the side it lies on.
enum class qrn_walk : int32_t { go_on, end_side, end_walk, skip_block };
inline constexpr int32_t kQrnWalkBlock = 64;

// The scores of the controls on the scale of the pairs' distances (the PS, or its clamped
// logit for LPS), so that a walk takes no logarithm; null for the Mahalanobis distance.
double *qrn_walk_scale_open(const qrn_matchopts *match, const qrn_group *group, qrn_run *run);
void qrn_walk_scale_close(qrn_run *run, double *scale);

// Calls visit(k, e, lower), or visit(k, e), for the controls k of the region in the caliper window of the treated
// unit in the treated view, with their score distance e on the scale of the pairs' distances:
// for PS and LPS nearest first, alternating sides (lower: k is on the side walked downwards,
// the nearest score and below it), so that a side can be ended once e alone settles what is
// left on it; for the Mahalanobis distance in index order with e = 0 and lower false. The
// visit decides whether the pair is allowed (qrn_pair_distance); for PS and LPS an allowed
// pair's distance is e.
template <typename Visit>
void qrn_walk_pairs(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                    const qrn_work *work, const double *scale, Visit visit);

// The window of controls a treated unit's allowed pairs lie in: the caliper window, or every
// control; false when it is empty.
bool qrn_pair_window(const qrn_matchopts *match, const qrn_group *group, double p, int32_t *first, int32_t *last);

// The treated unit's score on the scale of the pairs' distances.
double qrn_walk_point(const qrn_matchopts *match, double p);

// A visit that does not ask for the side is called with (k, e).
template <typename Visit>
qrn_walk qrn_walk_visit(Visit &visit, int32_t k, double e, bool lower) {
  if constexpr (std::is_invocable_v<Visit &, int32_t, double, bool>)
    return visit(k, e, lower);
  else
    return visit(k, e);
}

template <typename Visit>
void qrn_walk_pairs(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                    const qrn_work *work, const double *scale, Visit visit) {
  const qrn_matchsets &m = *group->matchsets;
  const double p = *work->trtview.slot[qrn_trt_ps];
  int32_t first = 0, last = 0;
  if (!qrn_pair_window(match, group, p, &first, &last)) return;
  if (scale == nullptr) {
    for (int32_t k = first; k <= last; ++k) {
      const qrn_walk w = m.ctl_inregion[k] ? qrn_walk_visit(visit, k, 0.0, false) : qrn_walk::go_on;
      if (w == qrn_walk::end_walk) return;
      if (w == qrn_walk::skip_block) k |= kQrnWalkBlock - 1;
    }
    return;
  }
  const double x = qrn_walk_point(match, p);
  int32_t start = qrn_nearest_ps(match, streams, p, m.ctl_ps, m.n_c);
  start = start < first ? first : start > last ? last : start;
  int32_t lo = start, hi = start + 1;
  bool lo_open = true, hi_open = true;
  while (true) {
    lo_open = lo_open && lo >= first;
    hi_open = hi_open && hi <= last;
    if (!lo_open && !hi_open) return;
    const double dl = lo_open ? x - scale[lo] : 0, dh = hi_open ? scale[hi] - x : 0;
    const bool take_lo =
        lo_open && (!hi_open || qrn_tie_takes_lower(qrn_tie_lean::lower, std::fabs(dl), std::fabs(dh), 0));
    const int32_t k = take_lo ? lo : hi;
    const qrn_walk w =
        m.ctl_inregion[k] ? qrn_walk_visit(visit, k, std::fabs(take_lo ? dl : dh), take_lo) : qrn_walk::go_on;
    if (w == qrn_walk::end_walk) return;
    if (w == qrn_walk::end_side) (take_lo ? lo_open : hi_open) = false;
    if (w == qrn_walk::skip_block && take_lo) lo &= ~(kQrnWalkBlock - 1);
    if (w == qrn_walk::skip_block && !take_lo) hi |= kQrnWalkBlock - 1;
    if (take_lo) {
      --lo;
    } else {
      ++hi;
    }
  }
}
