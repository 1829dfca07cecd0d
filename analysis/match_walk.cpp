/*
 * Supplies the pair walk with its window of control indices and with a distance taken from scores
 * alone, which is 0 for any statistic other than PS and LPS.
 */
#include "analysis/match_walk.h"

#include <cmath>

double qrn_walk_distance(const qrn_state *s, double p, double q) {
  if (s->stat == qrn_stat_lps) return std::fabs(qrn_clamped_logit(p) - qrn_clamped_logit(q));
  if (s->stat == qrn_stat_ps) return std::fabs(p - q);
  return 0;
}

bool qrn_pair_window(qrn_state *s, double p, int32_t *first, int32_t *last) {
  const qrn_matchsets &m = *s->matchsets;
  *first = 0;
  *last = m.n_c - 1;
  if (m.n_c <= 0) return false;
  // The caliper window may itself be empty, hence the comparison below.
  if (s->caliperon && qrn_caliper_window(s, p, m.ctl_ps, m.n_c, first, last) != 0) return false;
  return *first <= *last;
}
