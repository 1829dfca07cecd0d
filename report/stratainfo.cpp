// StrataInfo: one row per propensity-score stratum with its score limits, group frequencies
// and weight.
#include "report/stratainfo.h"

#include "report/stratainfo_slots.h"
#include "report/tablesend.h"

// A run without strata skips the loop, and the table is still bound and finished.
extern "C" void qrn_table_stratainfo(const qrn_stratify *strata, const qrn_statvec *vec, qrn_output *output) {
  void *t = output->tables.stratainfo;
  qrn_tbl_bind(output, t, "StrataInfo", nullptr, nullptr, nullptr, nullptr);
  double *r = output->rowslots;
  for (int32_t k = 1; k <= strata->nstrata; ++k) {
    // The seven assignments below set all of this table's slots; the clear keeps the other shared
    // slots from carrying an earlier table's values.
    qrn_tbl_clear_row(output);
    r[qrn_stratainfo_index] = k;
    r[qrn_stratainfo_lower] = qrn_cell(strata->strata_f64[qrn_strps_lo][k]);
    r[qrn_stratainfo_upper] = qrn_cell(strata->strata_f64[qrn_strps_hi][k]);
    r[qrn_stratainfo_trt_freq] = static_cast<double>(strata->strata_n[qrn_strn_trt][k]);
    r[qrn_stratainfo_ctl_freq] = static_cast<double>(strata->strata_n[qrn_strn_ctl][k]);
    r[qrn_stratainfo_all_freq] = static_cast<double>(strata->strata_n[qrn_strn_all][k]);
    // The limits and counts are indexed from 1 but the weights from 0, so stratum 1 takes element
    // 0.
    r[qrn_stratainfo_weight] = qrn_cell(vec->samp.str_total[qrn_strt_weight][k - 1]);
    qrn_tbl_row(t);
  }
  qrn_tbl_finish(output, t);
}
