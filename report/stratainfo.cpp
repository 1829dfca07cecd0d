// StrataInfo: one row per propensity-score stratum with its score limits, group frequencies
// and weight.
#include "report/stratainfo.h"

#include "report/tablesend.h"

extern "C" void qrn_table_stratainfo(const qrn_stratify *strata, const qrn_statvec *vec, qrn_output *output) {
  void *t = output->tables.stratainfo;
  qrn_tbl_bind(output, t, "StrataInfo", nullptr, nullptr, nullptr, nullptr);
  double *r = output->rowslots;
  for (int32_t k = 1; k <= strata->nstrata; ++k) {
    qrn_tbl_clear_row(output);
    r[0] = k;
    r[1] = qrn_cell(strata->strata_f64[qrn_strps_lo][k]);
    r[2] = qrn_cell(strata->strata_f64[qrn_strps_hi][k]);
    r[3] = static_cast<double>(strata->strata_n[qrn_strn_trt][k]);
    r[4] = static_cast<double>(strata->strata_n[qrn_strn_ctl][k]);
    r[5] = static_cast<double>(strata->strata_n[qrn_strn_all][k]);
    r[6] = qrn_cell(vec->samp.str_total[qrn_strt_weight][k - 1]);
    qrn_tbl_row(t);
  }
  qrn_tbl_finish(output, t);
}
