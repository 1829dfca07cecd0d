// The codes of the options, most of them the number of the procedure catalogue's message that
// names them, and the indexes of the strata arrays.
#pragma once

#include <cstdint>

extern "C" {

// Codes of the options (message numbers of the procedure catalogue).
enum qrn_stat : int32_t { qrn_stat_ps = 100, qrn_stat_lps = 101, qrn_stat_mah = 102 };
enum qrn_mahcov : int32_t { qrn_cov_control = 104, qrn_cov_pooled = 105, qrn_cov_identity = 106 };
enum qrn_method : int32_t { qrn_method_greedy = 109, qrn_method_optimal = 110, qrn_method_replace = 111 };
enum qrn_optkind : int32_t { qrn_opt_fixed = 112, qrn_opt_varratio = 113, qrn_opt_full = 114 };
enum qrn_wgtkind : int32_t {
  qrn_wgt_none = 121,
  qrn_wgt_ate = 122,
  qrn_wgt_att = 124,
  qrn_wgt_match = 125,
  qrn_wgt_matchate = 126,
};
enum qrn_order : int32_t { qrn_order_asc = 128, qrn_order_desc = 129, qrn_order_random = 131 };
enum qrn_region : int32_t {
  qrn_region_cs = 43,
  qrn_region_psrange = 44,
  qrn_region_csext = 45,
  qrn_region_treated = 46,
  qrn_region_treatedext = 47,
  qrn_region_allobs = 57,
};
enum qrn_outobs : int32_t { qrn_outobs_all = 57, qrn_outobs_region = 60, qrn_outobs_match = 63 };
enum qrn_ratiokind : int32_t { qrn_ratio_none = 0, qrn_ratio_kmean = 1, qrn_ratio_pct = 2, qrn_ratio_ncontrol = 3 };

// The stratum counts (cumulative from entry 0, then per stratum from entry 1) and the
// boundaries and score ranges of the strata.
enum qrn_strn : int32_t {
  qrn_strn_cum_ctl,
  qrn_strn_cum_trt,
  qrn_strn_cum_all,
  qrn_strn_ctl,
  qrn_strn_trt,
  qrn_strn_all,
  qrn_strn_count,
};
enum qrn_strps : int32_t { qrn_strps_bound, qrn_strps_lo, qrn_strps_hi };

}  // extern "C"
