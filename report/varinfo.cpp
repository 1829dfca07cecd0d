// VarInfo and StrataVarInfo: each displayed entry's frequencies, means, spreads and ranges by
// group, per sample or per stratum, with the difference of the means.
#include "report/varinfo.h"

#include "host/missing.h"
#include "report/balancerows.h"
#include "report/tablesend.h"
#include "report/varinfo_slots.h"

namespace {

// Just above 1, so that a frequency total that rounding has lifted slightly over 1 still counts as
// a single observation.
constexpr double kOne = 1.0000000001110223;

// The cells of one treatment group in one row. The writers fill it by position, so a change in the
// order of the fields must be followed in each initializer.
struct Side {
  double n, weight, mean, sd, min, max;
};

// One row from the two sides: any missing cell shows "_", the difference when both means exist.
void send(qrn_output *out, void *table, const Side &trt, const Side &ctl) {
  double *r = out->rowslots;
  r[qrn_varinfo_trt_n] = qrn_cell(trt.n);
  r[qrn_varinfo_trt_weight] = qrn_cell(trt.weight);
  r[qrn_varinfo_trt_mean] = qrn_cell(trt.mean);
  r[qrn_varinfo_trt_sd] = qrn_cell(trt.sd);
  r[qrn_varinfo_trt_min] = qrn_cell(trt.min);
  r[qrn_varinfo_trt_max] = qrn_cell(trt.max);
  r[qrn_varinfo_ctl_n] = qrn_cell(ctl.n);
  r[qrn_varinfo_ctl_weight] = qrn_cell(ctl.weight);
  r[qrn_varinfo_ctl_mean] = qrn_cell(ctl.mean);
  r[qrn_varinfo_ctl_sd] = qrn_cell(ctl.sd);
  r[qrn_varinfo_ctl_min] = qrn_cell(ctl.min);
  r[qrn_varinfo_ctl_max] = qrn_cell(ctl.max);
  // The difference is treated minus control, so means of 0.62 and 0.50 give 0.12. Both means are
  // tested first because a missing value must not enter the subtraction.
  r[qrn_varinfo_meandiff] = is_missing(trt.mean) || is_missing(ctl.mean) ? qrn_missing_value('_') : trt.mean - ctl.mean;
  qrn_tbl_row(table);
}

// The N and weight cells of a sample: with strata the Weighted row counts strata.
void counts(const qrn_group *group, const qrn_sampblock &b, int32_t block, Side *trt, Side *ctl) {
  const double missing = standard_missing();
  // Block 3 is the weighted sample. With 5 strata both groups show an N of 5, and their weight
  // cells stay missing.
  if (block == 3 && group->strata > 0) {
    trt->n = ctl->n = group->strata;
    trt->weight = ctl->weight = missing;
    return;
  }
  trt->n = b.n_trt, ctl->n = b.n_ctl;
  // The sums of weights are kept for the weighted sample only; the other samples pass a missing
  // value, which send shows as "_".
  trt->weight = block == 3 ? b.w_trt : missing;
  ctl->weight = block == 3 ? b.w_ctl : missing;
}

// Row writer for one numeric entry, where j is its position in the statistics vector. The context
// is the record set given to qrn_balance_table, and the entry gets one row per sample that
// qrn_sample_rows lists.
void value_rows(void *context, int32_t j) {
  const qrn_balancerecs &t = *static_cast<const qrn_balancerecs *>(context);
  qrn_samplerow rows[4];
  const int32_t n = qrn_sample_rows(t.match, t.weights, t.group, rows);
  for (int32_t k = 0; k < n; ++k) {
    const qrn_sampblock &b = t.vec->samp.sample[rows[k].block];
    // The label must be in the output record before send, because a row is made from what the
    // record holds at that moment.
    qrn_sample_label(t.output, rows[k].label);
    qrn_tbl_clear_row(t.output);
    // The two zeros only hold the places of N and weight, which counts fills in below.
    Side trt{0, 0, b.mean_trt[j], qrn_root(b.var_trt[j]), b.min_trt[j], b.max_trt[j]};
    Side ctl{0, 0, b.mean_ctl[j], qrn_root(b.var_ctl[j]), b.min_ctl[j], b.max_ctl[j]};
    counts(t.group, b, rows[k].block, &trt, &ctl);
    send(t.output, t.output->tables.varinfo, trt, ctl);
  }
}

// The deviation of a 0/1 indicator follows from its proportion: p = 0.2 gives 0.2 * 0.8 = 0.16 and
// a root of 0.4. A missing p is returned before any arithmetic.
double share_sd(double p) { return is_missing(p) ? p : qrn_root(p * (1.0 - p)); }

void class_rows(void *context, int32_t c) {
  const qrn_balancerecs &t = *static_cast<const qrn_balancerecs *>(context);
  qrn_samplerow rows[4];
  const int32_t n = qrn_sample_rows(t.match, t.weights, t.group, rows);
  const double missing = standard_missing();
  for (int32_t k = 0; k < n; ++k) {
    const qrn_sampblock &b = t.vec->samp.sample[rows[k].block];
    qrn_sample_label(t.output, rows[k].label);
    qrn_tbl_clear_row(t.output);
    // The stratified weighted row takes its deviation from the stored variance; the other rows
    // derive it from the proportion itself.
    const bool strata_weighted = rows[k].block == 3 && t.group->strata > 0;
    Side trt{0,       0,      b.cls_p_trt[c], strata_weighted ? qrn_root(b.cls_var_trt[c]) : share_sd(b.cls_p_trt[c]),
             missing, missing};
    Side ctl{0,       0,      b.cls_p_ctl[c], strata_weighted ? qrn_root(b.cls_var_ctl[c]) : share_sd(b.cls_p_ctl[c]),
             missing, missing};
    counts(t.group, b, rows[k].block, &trt, &ctl);
    send(t.output, t.output->tables.varinfo, trt, ctl);
  }
}

// Writes one row per stratum for a numeric entry. Strata are counted from 0 in the arrays and from
// 1 in the table, so t = 0 is shown as stratum 1.
void strata_value_rows(void *context, int32_t j) {
  const qrn_balancerecs &r = *static_cast<const qrn_balancerecs *>(context);
  const qrn_sampstats &ss = r.vec->samp;
  double **const *st = ss.str_stat;
  const double missing = standard_missing();
  for (int32_t t = 0; t < r.group->strata; ++t) {
    qrn_tbl_clear_row(r.output);
    r.output->outvars.val_stratum = t + 1;
    Side sides[2];
    // Adding g to a control constant gives the treated one, which works because the enums list
    // each control entry directly before its treated partner. Reordering them would mix up the
    // groups.
    for (int32_t g = 0; g < 2; ++g) {  // control, then treated
      const double n = ss.str_total[qrn_strt_n_ctl + g][t];
      Side &side = sides[g];
      side = {n, ss.str_total[qrn_strt_n_ctl2 + g][t], missing, missing, missing, missing};
      const double mean = st[qrn_strs_mean_ctl + g][j][t];
      // This skips only the rest of this group's cells: the row is still sent with the group's N
      // and weight, and its statistics stay missing.
      if (is_missing(mean)) continue;
      side.mean = mean;
      side.min = st[qrn_strs_min_ctl + g][j][t];
      side.max = st[qrn_strs_max_ctl + g][j][t];
      // A single observation has no spread, so N = 1 keeps its mean and range but shows "_" for
      // the deviation; N = 2 gets the root of its variance.
      if (n > kOne) side.sd = qrn_root(st[qrn_strs_var_ctl + g][j][t]);
    }
    // The array holds control first while send takes treated first, hence the swapped indexes.
    send(r.output, r.output->tables.stratavarinfo, sides[1], sides[0]);
  }
}

// The CLASS counterpart of strata_value_rows, with proportions in place of means. The deviation
// comes from the stored variance whatever the N, and an indicator has no range to show.
void strata_class_rows(void *context, int32_t c) {
  const qrn_balancerecs &r = *static_cast<const qrn_balancerecs *>(context);
  const qrn_sampstats &ss = r.vec->samp;
  double **const *cl = ss.str_cls;
  const double missing = standard_missing();
  for (int32_t t = 0; t < r.group->strata; ++t) {
    qrn_tbl_clear_row(r.output);
    r.output->outvars.val_stratum = t + 1;
    Side sides[2];
    for (int32_t g = 0; g < 2; ++g) {
      sides[g] = {ss.str_total[qrn_strt_n_ctl + g][t],
                  ss.str_total[qrn_strt_n_ctl2 + g][t],
                  cl[qrn_strc_p_ctl + g][c][t],
                  qrn_root(cl[qrn_strc_var_ctl + g][c][t]),
                  missing,
                  missing};
    }
    send(r.output, r.output->tables.stratavarinfo, sides[1], sides[0]);
  }
}

}  // namespace

extern "C" void qrn_table_varinfo(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                                  const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group,
                                  qrn_output *output) {
  qrn_balance_table(output->tables.varinfo, "VarInfo", true, value_rows, class_rows,
                    {input, match, weights, balance, vec, group, output});
}

extern "C" void qrn_table_stratavarinfo(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                                        const qrn_group *group, qrn_output *output) {
  // The MATCH and weight records are null here, so the two strata row writers must not read them;
  // they take their counts from the stratum totals instead.
  qrn_balance_table(output->tables.stratavarinfo, "StrataVarInfo", true, strata_value_rows, strata_class_rows,
                    {input, nullptr, nullptr, balance, vec, group, output});
}
