// StdDiff and StrataStdDiff: the mean and standardized differences of every displayed entry
// by sample or stratum, with the percent reduction against sample All and the variance ratio.
#include "report/stddiff_table.h"

#include <cmath>

#include "host/missing.h"
#include "numeric/tolerance.h"
#include "report/balancerows.h"
#include "report/stddiff_slots.h"
#include "report/tablesend.h"

namespace {

// Used only for the value rows of the strata table; the other callers of pct_reduction pass ztiny.
constexpr double kStrataValueFloor = 1.491668147e-148;

// A control variance at or below ztiny counts as zero and gives missing instead of a huge ratio.
// Treated 4 over control 2 gives 2.
double variance_ratio(double vt, double vc) {
  if (is_missing(vt) || is_missing(vc) || vc <= ztiny) return standard_missing();
  return vt / vc;
}

// How much of sample All's absolute difference z_all is gone in z; never negative.
double pct_reduction(double z_all, double z, double floor) {
  // z_all is the divisor, so a difference in All at or below the floor leaves the reduction
  // undefined.
  if (is_missing(z_all) || is_missing(z) || std::fabs(z_all) <= floor) return standard_missing();
  // Signs do not matter: -0.40 in All and 0.10 here give (0.40 - 0.10) * 100 / 0.40 = 75. With
  // 0.50 here the result is -25, which is returned as 0.
  const double r = (std::fabs(z_all) - std::fabs(z)) * 100.0 / std::fabs(z_all);
  return r <= ztiny ? 0.0 : r;
}

// One entry's figures in one sample. value_rows and class_rows fill it by position, so the field
// order must match their lists.
struct Cells {
  double mdiff, sd, sdiff, vt, vc;
};

// Sends one row per sample shown for an entry. When standardized is false, only the mean
// difference and its reduction are filled, and the reduction is measured on mean differences.
void send_sample_rows(const qrn_balancerecs &t, const Cells *cells, bool standardized) {
  qrn_samplerow rows[4];
  const int32_t n = qrn_sample_rows(t.match, t.weights, t.group, rows);
  const double z_all = standardized ? cells[0].sdiff : cells[0].mdiff;
  for (int32_t k = 0; k < n; ++k) {
    // Row k need not be sample block k, so the cells are looked up by the block the row names.
    const Cells &c = cells[rows[k].block];
    qrn_sample_label(t.output, rows[k].label);
    qrn_tbl_clear_row(t.output);
    double *r = t.output->rowslots;
    r[qrn_stddiff_meandiff] = qrn_cell(c.mdiff);
    if (standardized) {
      // The first row always shows the standard deviation; later rows do so only when allobsno is
      // set, and otherwise the slot stays cleared.
      if (k == 0 || t.balance->allobsno) r[qrn_stddiff_sd] = qrn_cell(c.sd);
      r[qrn_stddiff_stddiff] = qrn_cell(c.sdiff);
      r[qrn_stddiff_ratio] = qrn_cell(variance_ratio(c.vt, c.vc));
    }
    // The first row gets no reduction, since the others are measured against All.
    if (k > 0) r[qrn_stddiff_pct] = qrn_cell(pct_reduction(z_all, standardized ? c.sdiff : c.mdiff, ztiny));
    qrn_tbl_row(t.output->tables.stddiff);
  }
}

void value_rows(void *context, int32_t j) {
  const qrn_balancerecs &t = *static_cast<const qrn_balancerecs *>(context);
  // All four sample blocks are copied, including those that get no row; send_sample_rows chooses
  // among them.
  Cells cells[4];
  for (int32_t k = 0; k < 4; ++k) {
    const qrn_sampblock &b = t.vec->samp.sample[k];
    cells[k] = {b.mdiff[j], b.sd[j], b.sdiff[j], b.var_trt[j], b.var_ctl[j]};
  }
  send_sample_rows(t, cells, true);
}

void class_rows(void *context, int32_t c) {
  const qrn_balancerecs &t = *static_cast<const qrn_balancerecs *>(context);
  Cells cells[4];
  for (int32_t k = 0; k < 4; ++k) {
    const qrn_sampblock &b = t.vec->samp.sample[k];
    cells[k] = {b.cls_mdiff[c], b.cls_sd[c], b.cls_sdiff[c], b.cls_var_trt[c], b.cls_var_ctl[c]};
  }
  // Class levels have standardized figures to show only when stdbinvar is set; value_rows always
  // passes true.
  send_sample_rows(t, cells, t.balance->stdbinvar != 0);
}

void strata_value_rows(void *context, int32_t j) {
  const qrn_balancerecs &rec = *static_cast<const qrn_balancerecs *>(context);
  double **const *st = rec.vec->samp.str_stat;
  // Every stratum is compared with the whole sample All and not with another stratum, so the first
  // stratum gets a reduction too.
  const double z_all = rec.vec->samp.sample[0].sdiff[j];
  for (int32_t t = 0; t < rec.group->strata; ++t) {
    qrn_tbl_clear_row(rec.output);
    double *r = rec.output->rowslots;
    // Strata are stored from 0 but shown from 1.
    rec.output->outvars.val_stratum = t + 1;
    // Indexed by statistic, then entry, then stratum.
    r[qrn_stddiff_meandiff] = qrn_cell(st[qrn_strs_mdiff][j][t]);
    if (rec.output->stratastddevcol) r[qrn_stddiff_sd] = qrn_cell(st[qrn_strs_sd][j][t]);
    r[qrn_stddiff_stddiff] = qrn_cell(st[qrn_strs_sdiff][j][t]);
    r[qrn_stddiff_pct] = qrn_cell(pct_reduction(z_all, st[qrn_strs_sdiff][j][t], kStrataValueFloor));
    r[qrn_stddiff_ratio] = qrn_cell(variance_ratio(st[qrn_strs_var_trt][j][t], st[qrn_strs_var_ctl][j][t]));
    // The weight belongs to the stratum, so it repeats unchanged for every entry.
    r[qrn_stddiff_weight] = qrn_cell(rec.vec->samp.str_total[qrn_strt_weight][t]);
    qrn_tbl_row(rec.output->tables.stratastddiff);
  }
}

void strata_class_rows(void *context, int32_t c) {
  const qrn_balancerecs &rec = *static_cast<const qrn_balancerecs *>(context);
  double **const *cl = rec.vec->samp.str_cls;
  const double z_all = rec.vec->samp.sample[0].cls_sdiff[c];
  for (int32_t t = 0; t < rec.group->strata; ++t) {
    qrn_tbl_clear_row(rec.output);
    double *r = rec.output->rowslots;
    rec.output->outvars.val_stratum = t + 1;
    r[qrn_stddiff_meandiff] = qrn_cell(cl[qrn_strc_mdiff][c][t]);
    // Without stdbinvar the standard deviation, standardized difference and variance ratio stay
    // cleared.
    if (rec.balance->stdbinvar) {
      if (rec.output->stratastddevcol) r[qrn_stddiff_sd] = qrn_cell(cl[qrn_strc_sd][c][t]);
      r[qrn_stddiff_stddiff] = qrn_cell(cl[qrn_strc_sdiff][c][t]);
      r[qrn_stddiff_pct] = qrn_cell(pct_reduction(z_all, cl[qrn_strc_sdiff][c][t], ztiny));
      r[qrn_stddiff_ratio] = qrn_cell(variance_ratio(cl[qrn_strc_var_trt][c][t], cl[qrn_strc_var_ctl][c][t]));
    } else {
      r[qrn_stddiff_pct] = qrn_cell(pct_reduction(z_all, cl[qrn_strc_mdiff][c][t], ztiny));
    }
    r[qrn_stddiff_weight] = qrn_cell(rec.vec->samp.str_total[qrn_strt_weight][t]);
    qrn_tbl_row(rec.output->tables.stratastddiff);
  }
}

}  // namespace

// Hands qrn_balance_table one callback for value entries and one for class levels; the braced list
// becomes the record both of them read back from context.
extern "C" void qrn_table_stddiff(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                                  const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group,
                                  qrn_output *output) {
  qrn_balance_table(output->tables.stddiff, "StdDiff", false, value_rows, class_rows,
                    {input, match, weights, balance, vec, group, output});
}

// The match and weight options are null here. The strata callbacks never read them, but value_rows
// and class_rows pass them on to qrn_sample_rows, so the two pairs of callbacks are not
// interchangeable.
extern "C" void qrn_table_stratastddiff(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                                        const qrn_group *group, qrn_output *output) {
  qrn_balance_table(output->tables.stratastddiff, "StrataStdDiff", false, strata_value_rows, strata_class_rows,
                    {input, nullptr, nullptr, balance, vec, group, output});
}
