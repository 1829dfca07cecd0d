// PSInfo: the score's frequency, mean, spread and range by group in each sample of a BY group.
#include "report/psinfo.h"

#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "host/missing.h"
#include "report/psinfo_slots.h"
#include "report/tablesend.h"
#include "state/codes.h"
#include "state/vecslots.h"

namespace {

// A missing variance is handed back unchanged and never reaches sqrt.
double root(double variance) { return is_missing(variance) ? variance : std::sqrt(variance); }

// The sample label, the row cleared, and the means and spreads of the score from block b.
void start_row(const qrn_statvec *vec, qrn_output *out, int32_t label, size_t blank, const qrn_sampblock &b) {
  std::memset(out->charslots.row_sample, ' ', blank);
  qvmsgfmt(out->charslots.row_sample, 32, kCat, label);
  // Must come before the slots are filled: a row leaves some unset, such as the weights in
  // range_row, and they must not show the previous row's values.
  qrn_tbl_clear_row(out);
  const int32_t i = qrn_vec_ps_slot(vec);
  double *r = out->rowslots;
  r[qrn_psinfo_trt_mean] = b.mean_trt[i];
  r[qrn_psinfo_ctl_mean] = b.mean_ctl[i];
  r[qrn_psinfo_trt_sd] = root(b.var_trt[i]);
  r[qrn_psinfo_ctl_sd] = root(b.var_ctl[i]);
  // Treated minus control: means 0.42 and 0.30 give 0.12. If either is missing the slot stays as
  // cleared.
  if (!is_missing(b.mean_trt[i]) && !is_missing(b.mean_ctl[i])) r[qrn_psinfo_meandiff] = b.mean_trt[i] - b.mean_ctl[i];
}

// A row of a sample whose score range is kept apart (control min, max, treated min, max).
void range_row(const qrn_statvec *vec, qrn_output *out, void *t, int32_t label, size_t blank, const qrn_sampblock &b,
               const double *psr) {
  start_row(vec, out, label, blank, b);
  double *r = out->rowslots;
  r[qrn_psinfo_trt_freq] = b.n_trt;
  r[qrn_psinfo_ctl_freq] = b.n_ctl;
  r[qrn_psinfo_ctl_min] = psr[0], r[qrn_psinfo_ctl_max] = psr[1];
  r[qrn_psinfo_trt_min] = psr[2], r[qrn_psinfo_trt_max] = psr[3];
  qrn_tbl_row(t);
}

}  // namespace

extern "C" void qrn_table_psinfo(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                                 const qrn_statvec *vec, const qrn_group *group, qrn_output *output) {
  void *t = output->tables.psinfo;
  qrn_tbl_bind(output, t, "PSInfo", "_TrtLevel", &input->labels[0], "_CntlLevel", &input->labels[1]);
  // Rows go out in a fixed order, All, Region, Matched, then the weighted one, and each is sent
  // before the next reuses the same row slots.
  const qrn_sampstats &ss = vec->samp;
  range_row(vec, output, t, txt_all, 64, ss.sample[0], ss.psr_all);
  range_row(vec, output, t, txt_region, 32, ss.sample[1], ss.psr_region);
  if (group->matching) range_row(vec, output, t, txt_matched, 32, ss.sample[2], ss.psr_matched);

  const int32_t n = group->strata;
  const int32_t wgt = weights->wgtcode;
  // The last row needs weights or strata to exist, matching done if it was asked for, and strata
  // formed if they were asked for. With no weight code, 5 strata and no MATCH, it is sent only
  // when strataformed is set.
  const bool weighted =
      (wgt != qrn_wgt_none || n > 0) && (!match->matchgiven || group->matching) && (n == 0 || group->strataformed);
  if (weighted) {
    // The weight code decides before strata do: strata together with ATE weights are still
    // labelled txt_weighted.
    const int32_t label = wgt == qrn_wgt_match || wgt == qrn_wgt_matchate ? txt_weighted_matched
                          : wgt == qrn_wgt_ate || wgt == qrn_wgt_att      ? txt_weighted
                                                                          : txt_strata_weighted;
    const qrn_sampblock &b = ss.sample[3];
    start_row(vec, output, label, 64, b);
    double *r = output->rowslots;
    // With strata both frequency columns hold the number of strata, not of units, so 5 strata show
    // 5 and 5, and the weight slots stay cleared.
    if (n > 0) {
      r[qrn_psinfo_trt_freq] = r[qrn_psinfo_ctl_freq] = n;
    } else {
      r[qrn_psinfo_trt_freq] = b.n_trt, r[qrn_psinfo_trt_weight] = b.w_trt;
      r[qrn_psinfo_ctl_freq] = b.n_ctl, r[qrn_psinfo_ctl_weight] = b.w_ctl;
    }
    const int32_t i = qrn_vec_ps_slot(vec);
    // This sample has no separate score range like the psr arrays, so its limits come from the
    // block's own minimum and maximum at the score's slot.
    r[qrn_psinfo_trt_min] = b.min_trt[i], r[qrn_psinfo_trt_max] = b.max_trt[i];
    r[qrn_psinfo_ctl_min] = b.min_ctl[i], r[qrn_psinfo_ctl_max] = b.max_ctl[i];
    qrn_tbl_row(t);
  }
  qrn_tbl_finish(output, t);
}
