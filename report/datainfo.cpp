// DataInfo and MatchInfo: what was analysed and how it was matched, one BY group each.
#include "report/datainfo.h"

#include "base/messages.h"
#include "host/catalogs.h"
#include "report/factoid.h"
#include "state/codes.h"
#include "state/matchrec.h"

namespace {

constexpr int32_t kCount = 99;  // the host's best format for counts and bounds

}  // namespace

extern "C" {

void qrn_table_datainfo(const qrn_run *run, const qrn_support *support, const qrn_input *input, const qrn_statvec *vec,
                        const qrn_group *group, qrn_output *output) {
  // Rows are formatted in the output record's infolabels block. The table handle starts null and
  // is set by qrn_fact_open, which has to run before the first row.
  qrn_factoid f{output, nullptr, output->infolabels, output->infowidth, output->infovalwidth};
  qrn_fact_open(&f, "DataInfo", qvlabel_datainfo);
  qrn_fact_text(&f, txt_input_data_set, input->indsname.text, input->indsname.len);
  // A null outnode drops the row altogether instead of showing a blank name.
  if (run->outnode != nullptr) qrn_fact_text(&f, txt_output_data_set, input->outdsname.text, input->outdsname.len);
  qrn_fact_text(&f, txt_treatment_variable, input->treatname, input->treatnamelen);
  // The treated level's text is labels[4] here, while the plots caption the treated units with
  // labels[0].
  qrn_fact_text(&f, txt_treated_group, input->labels[4].text, input->labels[4].len);
  // Block 0 holds all observations and block 1 those in the support region; the matched sample is
  // block 2.
  const qrn_sampblock &all = vec->samp.sample[0], &reg = vec->samp.sample[1];
  qrn_fact_number(&f, txt_all_obs_treated, all.n_trt, 8, kCount);
  qrn_fact_number(&f, txt_all_obs_control, all.n_ctl, 8, kCount);
  qrn_fact_msg(&f, txt_support_region, support->region);
  qrn_fact_number(&f, txt_lower_ps_support, group->scores.reg_lo, 8, kCount);
  qrn_fact_number(&f, txt_upper_ps_support, group->scores.reg_hi, 8, kCount);
  qrn_fact_number(&f, txt_region_obs_treated, reg.n_trt, 8, kCount);
  qrn_fact_number(&f, txt_region_obs_control, reg.n_ctl, 8, kCount);
  // The number of strata comes after the region rows.
  if (group->strata != 0) qrn_fact_number(&f, txt_number_of_strata, group->strata, 8, 0);
  qrn_fact_close(&f);
}

void qrn_table_empty() {}

void qrn_table_matchinfo(const qrn_matchopts *match, const qrn_mahdist *mah, const qrn_streams *streams,
                         const qrn_statvec *vec, const qrn_group *group, qrn_output *output, int32_t matched) {
  qrn_factoid f{output, nullptr, output->matchlabels, output->matchwidth, output->matchvalwidth};
  qrn_fact_open(&f, "MatchInfo", qvlabel_matchinfo);
  qrn_fact_msg(&f, txt_distance_metric, match->stat);
  // The covariance row appears only for the qrn_stat_mah metric, so the number of rows varies with
  // the options.
  if (match->stat == qrn_stat_mah) qrn_fact_msg(&f, txt_covariance_matrix, mah->cov);
  const bool solver = match->method == qrn_method_optimal;
  // For optimal matching the row names the form (fixed, variable ratio or full), which says more
  // than the method code itself.
  qrn_fact_msg(&f, txt_matching_method, solver ? match->optform : match->method);
  const int32_t wide = output->matchvalwidth;
  if (solver) {
    // K as the matching used it, where it was lowered to the controls of the region.
    const qrn_matchsets *sets = group->matchsets;
    // With kcontrols 3 and k_used 2 the row shows 2. With no match sets, or with k_used still 0,
    // it falls back to the requested 3.
    const int32_t k = sets != nullptr && sets->k_used > 0 ? sets->k_used : match->kcontrols;
    if (match->optform == qrn_opt_fixed) qrn_fact_number(&f, txt_controls_per_treated, k, wide, 0);
    if (match->optform == qrn_opt_varratio) qrn_fact_number(&f, txt_min_controls_per_treated, match->kmin, wide, 0);
    // The variable ratio form gets a minimum and a maximum of controls, the full form a maximum of
    // controls and a maximum of treated units, and the fixed form just k.
    if (match->optform == qrn_opt_varratio || match->optform == qrn_opt_full)
      qrn_fact_number(&f, txt_max_controls_per_treated, match->kmax, wide, 0);
    if (match->optform == qrn_opt_full) qrn_fact_number(&f, txt_max_treated_per_control, match->kmaxtreated, wide, 0);
  } else {
    qrn_fact_number(&f, txt_controls_per_treated, match->kcontrols, 8, 0);
  }
  if (match->method == qrn_method_greedy) {
    qrn_fact_msg(&f, txt_treated_order, streams->order);
    // The seed matters only when the treated units are taken in random order.
    if (streams->order == qrn_order_random) qrn_fact_number(&f, txt_random_seed, streams->seed, wide, 0);
  }
  // Only the label depends on the caliper's scale; both cases show the group's effective caliper,
  // caliper_eff.
  if (match->caliperon)
    qrn_fact_number(&f, match->calscale == qrn_stat_ps ? txt_caliper_ps : txt_caliper_lps, group->scores.caliper_eff, 8,
                    kCount);
  // Both tests are needed: the flag says the group was matched, and the pointer is read in the
  // rows below.
  if (matched && group->matchsets != nullptr) {
    const qrn_sampblock &m = vec->samp.sample[2];  // the matched sample
    qrn_fact_number(&f, txt_matched_sets, group->matchsets->nsets, 8, kCount);
    qrn_fact_number(&f, txt_matched_obs_treated, m.n_trt, 8, kCount);
    qrn_fact_number(&f, txt_matched_obs_control, m.n_ctl, 8, kCount);
    qrn_fact_number(&f, txt_total_absolute_difference, group->matchsets->total_dist, 8, kCount);
    if (solver) qrn_fact_number(&f, txt_arcs_held, static_cast<double>(group->matchsets->arcs_held), 8, kCount);
  }
  qrn_fact_close(&f);
}

}  // extern "C"
