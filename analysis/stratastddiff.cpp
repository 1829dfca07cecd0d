// Mean and standardized differences within every stratum, and their stratum-weighted
// combination, which serves as the group's Weighted sample. The pooled SD of the combination
// is built from the within-stratum variances weighted by w_t: the spread of the variable
// itself, not the variance of a weighted mean (which would take w_t squared).
#include "analysis/stratastddiff.h"

#include <cfloat>
#include <cmath>
#include <tuple>

#include "analysis/assessed.h"
#include "numeric/tolerance.h"

namespace {

// Combined indicator variances up to this size count as zero, as when all units of a side share
// one level, and the SD then stays missing.
constexpr double kTinySum = 1.110223024625157e-14;

// One side's running weighted mean and variance sum: a missing stratum makes them missing.
void add_side(double w, double mean, double var, double *wmean, double *wvar, double *lo, double *hi) {
  // Missing sticks: once one stratum has no mean, the combined mean stays missing through the
  // later strata and the variance and range are no longer updated.
  if (is_missing(mean)) *wmean = standard_missing();
  if (is_missing(*wmean)) return;
  *wmean += w * mean;
  // A stratum with a mean but no variance, such as one with a single unit on that side, makes just
  // the combined variance missing; the mean goes on accumulating.
  if (is_missing(var)) *wvar = standard_missing();
  if (!is_missing(*wvar)) *wvar += w * var;
  *lo = std::fmin(*lo, mean);
  *hi = std::fmax(*hi, mean);
}

double difference(double a, double b) { return is_missing(a) || is_missing(b) ? standard_missing() : a - b; }

}  // namespace

// Both loops follow one scheme: reset the Weighted entries, walk the strata to store each
// difference while adding to the weighted sums, then derive the combined difference and SD. The
// largest absolute standardized difference is carried through both loops in b and sets the axis at
// the end.
extern "C" void qrn_strata_std_diffs(const qrn_balance *balance, const qrn_group *group, const qrn_output *output,
                                     qrn_statvec *statvec) {
  qrn_sampstats &ss = statvec->samp;
  // The block's members are pointers, so the Weighted arrays can be written through this const
  // reference.
  const qrn_sampblock &all = ss.sample[0], &wgt = ss.sample[3];
  const int32_t S = group->strata;
  const double *w = ss.str_total[qrn_strt_weight];
  const double missing = standard_missing();
  const bool own_sd = output->stratastddevcol != 0;
  double b = 0.0;

  qrn_each_balanced(balance, statvec, group, [&](int32_t j, bool shown) {
    double **const *st = ss.str_stat;
    wgt.mean_ctl[j] = wgt.mean_trt[j] = wgt.var_ctl[j] = wgt.var_trt[j] = 0.0;
    wgt.mdiff[j] = missing;
    wgt.min_ctl[j] = wgt.min_trt[j] = DBL_MAX;
    wgt.max_ctl[j] = wgt.max_trt[j] = -DBL_MAX;
    const double all_sd = all.sd[j];
    for (int32_t t = 0; t < S; ++t) {
      const double mt = st[qrn_strs_mean_trt][j][t], mc = st[qrn_strs_mean_ctl][j][t];
      double &d = st[qrn_strs_mdiff][j][t], &sd = st[qrn_strs_sdiff][j][t];
      d = sd = missing;
      if (!is_missing(mt) && !is_missing(mc)) {
        d = mt - mc;
        // A difference within 1e-5 of the overall SD is taken as rounding: with an SD of 10,
        // anything up to 0.0001 becomes exactly 0.
        if (!is_missing(all_sd) && 1e-5 * all_sd >= std::fabs(d)) d = 0.0;
        // The divisor is the stratum's own SD when the table has a column for it, otherwise the SD
        // of the whole sample, the same for every stratum.
        const double u = own_sd ? st[qrn_strs_sd][j][t] : all_sd;
        if (!is_missing(u) && u > ztiny) {
          sd = d / u;
          if (shown) b = std::fmax(b, std::fabs(sd));  // the axis fits the points drawn
        }
      }
      // The weights sum to one, so the sum is already the mean: weights 0.75 and 0.25 with means
      // 10 and 14 give 11.
      add_side(w[t], mc, st[qrn_strs_var_ctl][j][t], &wgt.mean_ctl[j], &wgt.var_ctl[j], &wgt.min_ctl[j],
               &wgt.max_ctl[j]);
      add_side(w[t], mt, st[qrn_strs_var_trt][j][t], &wgt.mean_trt[j], &wgt.var_trt[j], &wgt.min_trt[j],
               &wgt.max_trt[j]);
    }
    wgt.mdiff[j] = difference(wgt.mean_trt[j], wgt.mean_ctl[j]);
    wgt.sd[j] = qrn_group_sd(balance, wgt.var_trt[j], wgt.var_ctl[j]);
  });

  for (int32_t c = 0; c < balance->nclsdisp && group->clsbin != nullptr; ++c) {
    if (!group->clsbin[c]) continue;
    double **const *cl = ss.str_cls;
    wgt.cls_p_ctl[c] = wgt.cls_p_trt[c] = wgt.cls_var_ctl[c] = wgt.cls_var_trt[c] = 0.0;
    wgt.cls_mdiff[c] = missing;
    for (int32_t t = 0; t < S; ++t) {
      const double pt = cl[qrn_strc_p_trt][c][t], pc = cl[qrn_strc_p_ctl][c][t];
      double &d = cl[qrn_strc_mdiff][c][t], &sd = cl[qrn_strc_sdiff][c][t];
      d = sd = missing;
      if (!is_missing(pt) && !is_missing(pc)) {
        d = pt - pc;
        // Shares have a fixed scale, so the rounding cut here is absolute and not relative to an
        // SD.
        if (std::fabs(d) <= 1e-5) d = 0.0;
        // Without stdbinvar the raw difference of shares stands in as the standardized one.
        if (!balance->stdbinvar) {
          sd = d;
        } else {
          const double u = own_sd ? cl[qrn_strc_sd][c][t] : all.cls_sd[c];
          if (!is_missing(u) && u > ztiny) sd = d / u;
        }
        if (!is_missing(sd)) b = std::fmax(b, std::fabs(sd));
      }
      // The control and treated sides go through the same steps; a missing share makes the
      // combined share missing and stops its variance sum part way.
      for (auto [p, wp, wv] : {std::tuple{pc, &wgt.cls_p_ctl[c], &wgt.cls_var_ctl[c]},
                               std::tuple{pt, &wgt.cls_p_trt[c], &wgt.cls_var_trt[c]}}) {
        if (is_missing(p)) *wp = missing;
        if (is_missing(*wp)) continue;
        *wp += w[t] * p;
        *wv += w[t] * p * (1.0 - p);
      }
    }
    wgt.cls_mdiff[c] = difference(wgt.cls_p_trt[c], wgt.cls_p_ctl[c]);
    wgt.cls_sd[c] = missing;
    // A variance sum that stopped part way must not be used; the missing difference reveals that
    // case.
    if (!is_missing(wgt.cls_mdiff[c]) && wgt.cls_var_trt[c] > kTinySum && wgt.cls_var_ctl[c] > kTinySum) {
      wgt.cls_sd[c] = qrn_group_sd(balance, wgt.cls_var_trt[c], wgt.cls_var_ctl[c]);
    }
  }
  // The limit is the smallest multiple of 0.5 that is at least 1.2 times the largest difference,
  // and never below 0.5: 0.3 gives 0.5, while 0.5 gives 1.0.
  ss.str_sdiff_axis = std::fmax(0.5, std::ceil(2.4 * b) * 0.5);
}
