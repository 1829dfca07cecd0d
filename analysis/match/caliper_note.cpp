#include "analysis/match/caliper_note.h"

#include <cmath>
#include <limits>

#include "analysis/match/sets.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"
#include "state/matchrec.h"

namespace {

// Four significant digits say how far off the caliper is; all seventeen would crowd the note.
double four_digits(double v) {
  if (!(v > 0) || !std::isfinite(v)) return v;
  const double scale = std::pow(10.0, 3 - std::floor(std::log10(v)));
  return std::round(v * scale) / scale;
}

double caliper_scale_distance(const qrn_matchopts *match, double a, double b) {
  if (match->calscale == qrn_stat_lps) return std::fabs(qrn_clamped_logit(a) - qrn_clamped_logit(b));
  return std::fabs(a - b);
}

}  // namespace

extern "C" void qrn_note_caliper_miss(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                                      qrn_work *work) {
  const qrn_matchsets *m = group->matchsets;
  if (!match->caliperon || m == nullptr || m->ctl_ps == nullptr || m->n_c <= 0) return;
  void *trt = work->uf[qrn_uf_treat];
  const qrn_recview &v = work->trtview;
  double smallest = std::numeric_limits<double>::infinity();
  qvufreset(trt, qvuf_rewind);
  for (int32_t i = 0; i < m->n_t; ++i) {
    qrn_read_exact(trt, v.buffer, v.length);
    if (*v.slot[qrn_trt_status] < 0.5) continue;  // outside the support region
    const double p = *v.slot[qrn_trt_ps];
    // The scores are sorted and the logit is increasing: the nearest control on either scale
    // is a neighbour of the nearest score.
    const int32_t k = qrn_nearest_ps(match, streams, p, m->ctl_ps, m->n_c);
    for (int32_t j = k - 1; j <= k + 1; ++j) {
      if (j >= 0 && j < m->n_c) smallest = std::fmin(smallest, caliper_scale_distance(match, p, m->ctl_ps[j]));
    }
  }
  // Only a caliper narrower than every pair's distance is what left the group without a set.
  if (std::isfinite(smallest) && smallest > group->scores.caliper_eff)
    qvmsg(kCat, msg_caliper_smallest_distance, group->scores.caliper_eff, four_digits(smallest));
}
