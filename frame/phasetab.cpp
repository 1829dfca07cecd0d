/*
 * Binds the slots of the phase table to the analysis phases, table writers and plot writers, so
 * that the BY-group loop reaches them through one pointer in the state. The initializer is
 * positional: an entry must stand where qrn_phasetab declares its member, and two swapped entries
 * of the same signature would still compile. The lambdas capture nothing and keep no state; what
 * one phase leaves for the next travels in the records of qrn_state. Entries that return a value
 * pass the callee's result on unchanged, while the others give the loop nothing to test. Table
 * order is not running order: strata are formed after matching, though their slot comes earlier.
 */
#include "analysis/fit.h"
#include "analysis/groupreset.h"
#include "analysis/levelize.h"
#include "analysis/mahcov.h"
#include "analysis/matchbal.h"
#include "analysis/matchfree.h"
#include "analysis/matching.h"
#include "analysis/phases.h"
#include "analysis/readdata.h"
#include "analysis/region.h"
#include "analysis/scores.h"
#include "analysis/scoresort.h"
#include "analysis/stddiff.h"
#include "analysis/strata.h"
#include "analysis/stratastats.h"
#include "analysis/stratastddiff.h"
#include "report/writers.h"

extern "C" {

// A phase or writer that takes only the records it reads and writes is entered as a lambda that
// hands it those records of the state.
const qrn_phasetab qrn_phases_real = {
    [](qrn_state *s) {
      // The run record is not handed over, so the status there carries on from group to group
      // until qrn_main reports it.
      return qrn_reset_group(&s->input, &s->model, &s->match, &s->balance, &s->stratify, &s->streams, &s->graphs,
                             &s->weights, &s->statvec, &s->group);
    },
    [](qrn_state *s) {
      return qrn_read_data(&s->input, &s->model, &s->balance, &s->weights, &s->statvec, &s->work, &s->group, &s->run);
    },
    [](qrn_state *s) {
      return qrn_levelize(&s->weights, &s->statvec, &s->input, &s->model, &s->balance, &s->work, &s->group, &s->output,
                          &s->run);
    },
    [](qrn_state *s) { return qrn_fit_psmodel(&s->work, &s->group, &s->run); },
    [](qrn_state *s) {
      // Runs with or without a fit before it, since analyse skips fit_psmodel when model.psdata is
      // set.
      return qrn_compute_scores(&s->input, &s->model, &s->match, &s->support, &s->balance, &s->weights, &s->graphs,
                                &s->work, &s->statvec, &s->group, &s->run);
    },
    [](qrn_state *s) {
      return qrn_find_region(&s->support, &s->input, &s->balance, &s->work, &s->weights, &s->statvec, &s->group,
                             &s->run);
    },
    [](qrn_state *s) { return qrn_sort_by_ps(&s->group, &s->work, &s->run); },
    [](qrn_state *s) { return qrn_sort_by_obs(&s->group, &s->work, &s->run); },
    [](qrn_state *s) {
      // Reads group.splitbyscore, which analyse must set just before the call to tell whether the
      // records are sorted by score.
      return qrn_split_groups(&s->model, &s->balance, &s->graphs, &s->statvec, &s->streams, &s->work, &s->group);
    },
    [](qrn_state *s) { return qrn_form_strata(&s->stratify, &s->work, &s->group, &s->run); },
    [](qrn_state *s) { return qrn_mah_cov(&s->input, &s->statvec, &s->group, &s->work, &s->mah, &s->run); },
    [](qrn_state *s) {
      // With the Mahalanobis statistic, mah_cov must have succeeded first. A nonzero result only
      // sets the caller's matched to 0; the group goes on.
      return qrn_match(&s->match, &s->streams, &s->model, &s->statvec, &s->mah, &s->work, &s->group, &s->run);
    },
    [](qrn_state *s) {
      // Must run after a successful match and before match_free, which releases the matching
      // arrays.
      return qrn_matched_balance(&s->input, &s->match, &s->balance, &s->graphs, &s->group, &s->weights, &s->work,
                                 &s->statvec, &s->run);
    },
    [](qrn_state *s) { return qrn_match_free(&s->group, &s->run); },
    [](qrn_state *s) { return qrn_strata_stats(&s->balance, &s->weights, &s->group, &s->work, &s->statvec); },
    [](qrn_state *s) { qrn_std_diffs(&s->balance, &s->weights, &s->group, &s->statvec); },
    [](qrn_state *s) { qrn_strata_std_diffs(&s->balance, &s->group, &s->output, &s->statvec); },
    [](qrn_state *s) { qrn_table_datainfo(&s->run, &s->support, &s->input, &s->statvec, &s->group, &s->output); },
    [](qrn_state *) { qrn_table_empty(); },
    [](qrn_state *s) { qrn_table_psinfo(&s->input, &s->match, &s->weights, &s->statvec, &s->group, &s->output); },
    [](qrn_state *s, int32_t matched) {
      // matched comes as an argument because group.matching still holds the request after a
      // failure: with matching 1 and a failed match, matched is 0.
      qrn_table_matchinfo(&s->match, &s->mah, &s->streams, &s->statvec, &s->group, &s->output, matched);
    },
    [](qrn_state *s) { qrn_table_stratainfo(&s->stratify, &s->statvec, &s->output); },
    [](qrn_state *s) {
      qrn_table_varinfo(&s->input, &s->match, &s->weights, &s->balance, &s->statvec, &s->group, &s->output);
    },
    [](qrn_state *s) {
      qrn_table_stddiff(&s->input, &s->match, &s->weights, &s->balance, &s->statvec, &s->group, &s->output);
    },
    [](qrn_state *s) { qrn_table_largestwgt(&s->input, &s->group, &s->weights, &s->output); },
    [](qrn_state *s) { qrn_table_matchmost(&s->input, &s->match, &s->weights, &s->output); },
    [](qrn_state *s) { qrn_table_stratavarinfo(&s->input, &s->balance, &s->statvec, &s->group, &s->output); },
    [](qrn_state *s) { qrn_table_stratastddiff(&s->input, &s->balance, &s->statvec, &s->group, &s->output); },
    [](qrn_state *s) {
      // Called once per group under ASSESS, before the graphs are counted or drawn; the strata
      // plots depend on the same call, as strata_assessment does not repeat it.
      qrn_plot_prep(&s->input, &s->match, &s->balance, &s->weights, &s->graphs, &s->group, &s->output, &s->run);
    },
    [](qrn_state *s) {
      qrn_plot_stddiff(&s->match, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->output);
    },
    [](qrn_state *s) {
      qrn_plot_box(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->work, &s->output);
    },
    [](qrn_state *s) {
      // A nonzero result skips the bar, cloud and weight cloud plots and the whole strata group,
      // but the output data set is still written.
      return qrn_plot_cdf(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->work, &s->output,
                          &s->run);
    },
    [](qrn_state *s) {
      qrn_plot_bar(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->output);
    },
    [](qrn_state *s) {
      // The main cloud needs only plotcloud; the strata cloud below also needs a displayed score
      // or continuous covariate.
      qrn_plot_cloud(&s->input, &s->balance, &s->graphs, &s->statvec, &s->group, &s->work, &s->output);
    },
    [](qrn_state *s) { qrn_plot_wgtcloud(&s->input, &s->weights, &s->graphs, &s->group, &s->work, &s->output); },
    [](qrn_state *s) { qrn_plot_strata_stddiff(&s->balance, &s->graphs, &s->statvec, &s->group, &s->output); },
    [](qrn_state *s) {
      qrn_plot_strata_box(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->work, &s->output,
                          &s->run);
    },
    [](qrn_state *s) {
      // A nonzero result ends the strata plots early; run_group closes the output group either
      // way.
      return qrn_plot_strata_cdf(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->work,
                                 &s->output, &s->run);
    },
    [](qrn_state *s) {
      qrn_plot_strata_bar(&s->input, &s->balance, &s->weights, &s->graphs, &s->statvec, &s->group, &s->output, &s->run);
    },
    [](qrn_state *s) {
      qrn_plot_strata_cloud(&s->input, &s->balance, &s->graphs, &s->statvec, &s->group, &s->work, &s->output, &s->run);
    },
    [](qrn_state *s, int32_t matched, int32_t strata) {
      // Called last, after the output groups are closed, and only with an output data set. strata
      // is the value left after form_strata, which may have cleared it to 0.
      return qrn_write_outdata(&s->input, &s->group, &s->work, &s->output, &s->run, matched, strata);
    },
};

// qrn_main copies this pointer into run.phases before the first group, so pointing it at another
// table later has no effect on that run.
const qrn_phasetab *qrn_phases = &qrn_phases_real;

}  // extern "C"
