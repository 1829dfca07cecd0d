// The statistics a BY group accumulates: per-sample blocks over the statistics vector and the
// displayed CLASS covariates, per-stratum sums, and the two top-N lists. Option processing
// allocates every array once per run at its final size; the group reset clears them.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int32_t qrn_nsamples = 4;  // all observations, region, matched, weighted

// One sample: eleven arrays over the statistics vector, seven over the CLASS covariates.
struct qrn_sampblock {
  double n_ctl, n_trt;  // FREQ totals
  double w_ctl, w_trt;  // weighted sample only: sums of weight times FREQ
  double *mean_ctl, *mean_trt;
  double *var_ctl, *var_trt;
  double *sd;  // divisor of the standardized difference
  double *mdiff, *sdiff;
  double *min_ctl, *min_trt, *max_ctl, *max_trt;
  double *cls_sd;
  double *cls_var_ctl, *cls_var_trt;
  double *cls_p_ctl, *cls_p_trt;
  double *cls_mdiff, *cls_sdiff;
};

inline constexpr int32_t qrn_strata_totals = 5;  // arrays of nstrata doubles
inline constexpr int32_t qrn_strata_statarrays = 11;
inline constexpr int32_t qrn_strata_clsarrays = 7;

// What the per-stratum arrays hold: the totals, the values' statistics, the indicators'.
enum qrn_strtot : int32_t { qrn_strt_n_ctl, qrn_strt_n_trt, qrn_strt_n_ctl2, qrn_strt_n_trt2, qrn_strt_weight };
enum qrn_strstat : int32_t {
  qrn_strs_mean_ctl,
  qrn_strs_mean_trt,
  qrn_strs_var_ctl,
  qrn_strs_var_trt,
  qrn_strs_min_ctl,
  qrn_strs_min_trt,
  qrn_strs_max_ctl,
  qrn_strs_max_trt,
  qrn_strs_sd,
  qrn_strs_mdiff,
  qrn_strs_sdiff,
};
enum qrn_strcls : int32_t {
  qrn_strc_p_ctl,
  qrn_strc_p_trt,
  qrn_strc_var_ctl,
  qrn_strc_var_trt,
  qrn_strc_sd,
  qrn_strc_mdiff,
  qrn_strc_sdiff,
};

struct qrn_sampstats {
  double *axis_lo, *axis_hi;                         // plot limits per statistic slot
  double psr_all[4], psr_region[4], psr_matched[4];  // PS ranges: control min, max, treated min, max
  qrn_sampblock sample[qrn_nsamples];
  double *axis_lo1, *axis_hi1;        // the limits widened for the CDF plots
  double sdiff_axis, str_sdiff_axis;  // axis limits of the two std-diff plots
  // With strata only.
  double *str_total[qrn_strata_totals];      // nstrata doubles each
  double *str_vec[2];                        // veclen doubles each: the widened value range
  double **str_stat[qrn_strata_statarrays];  // veclen references to nstrata doubles each
  double **str_cls[qrn_strata_clsarrays];    // nclsdisp references to nstrata doubles each
};

// The LargestWgtObs and MatchMostObs lists: ntop rows each, values in descending order.
struct qrn_toplist {
  int32_t top_n;
  char **top_idtext_trt, **top_idtext_ctl;  // per row an ID text block
  double **top_idnum_trt, **top_idnum_ctl;  // per row an ID numeric block
  double *top_obs_trt, *top_obs_ctl;
  double *top_val_trt, *top_val_ctl;
};

}  // extern "C"
