// What the fit, the scoring and the support region of a BY group leave for the later phases
// and the tables. The phases that fill a field set it for every group they run.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_groupscores {
  // The fit: one estimate per design column (0 for a dropped one) and the dropped columns.
  double *ps_est;        // designwidth + 1 entries
  int32_t *col_dropped;  // designwidth entries; entry 0 (the intercept) stays 0
  int32_t estcap;        // entries the two arrays hold, kept from group to group
  int32_t n_dropped, n_kept;
  int32_t fit_failed;  // the optimiser gave up; its last parameters are used
  int32_t fit_passes;  // passes over QRNLREG the optimiser's callbacks made

  // Scores and weights.
  double p_trt, p_ctl;  // FREQ shares of the treated and the controls
  double wref_mult_eff, wref_trt, wref_ctl;
  double wscale_trt, wscale_ctl;
  int16_t wscale_trt_len, wscale_ctl_len;
  char lbl_wscale_trt[256], lbl_wscale_ctl[256];
  double sd_ps, sd_lps;
  double caliper_eff, caliper_tol;
  double ext_lo_eff, ext_hi_eff;

  // The support region, on the PS scale, and what it holds.
  double reg_lo, reg_hi;
  int64_t reg_f_trt, reg_f_ctl;  // whole FREQ totals inside the region
  double reg_n_trt, reg_n_ctl;
  double reg_w_trt, reg_w_ctl;  // weighted kinds only: sums of weight times FREQ
  double wgt_axis_lo, wgt_max;
};

}  // extern "C"
