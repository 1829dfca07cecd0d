/*
 * Puts control and treated scores on one distance scale and bounds the stretch of controls a
 * treated unit may pair with, the two things a walk starts from.
 */
#include "analysis/match/walk.h"

#include "analysis/match/flowhost.h"

double *qrn_walk_scale_open(const qrn_matchopts *match, const qrn_group *group, qrn_run *run) {
  const qrn_matchsets &m = *group->matchsets;
  // Null also comes back when the allocation fails, so only match->stat tells the two cases apart.
  if (match->stat == qrn_stat_mah) return nullptr;
  auto *scale = static_cast<double *>(qrn_flow_get(run, 8 * int64_t{m.n_c > 0 ? m.n_c : 1}));
  if (scale == nullptr) return nullptr;
  for (int32_t k = 0; k < m.n_c; ++k) scale[k] = qrn_walk_point(match, m.ctl_ps[k]);
  return scale;
}

void qrn_walk_scale_close(qrn_run *run, double *scale) { qrn_flow_give(run, scale); }

double qrn_walk_point(const qrn_matchopts *match, double p) {
  return match->stat == qrn_stat_lps ? qrn_clamped_logit(p) : p;
}

bool qrn_pair_window(const qrn_matchopts *match, const qrn_group *group, double p, int32_t *first, int32_t *last) {
  const qrn_matchsets &m = *group->matchsets;
  *first = 0;
  *last = m.n_c - 1;
  if (m.n_c <= 0) return false;
  // A nonzero return is taken as an empty window.
  if (match->caliperon && qrn_caliper_window(match, group, p, m.ctl_ps, m.n_c, first, last) != 0) return false;
  return *first <= *last;
}
