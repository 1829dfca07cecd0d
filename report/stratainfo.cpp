// StrataInfo: one row per propensity-score stratum with its score limits, group frequencies
// and weight.
#include "report/balancerows.h"
#include "report/tablesend.h"
#include "report/writers.h"

extern "C" void qrn_table_stratainfo(qrn_state *s) {
  void *t = s->tables.stratainfo;
  qrn_tbl_bind(s, t, "StrataInfo", nullptr, nullptr, nullptr, nullptr);
  double *r = s->rowslots;
  for (int32_t k = 1; k <= s->nstrata; ++k) {
    qrn_tbl_clear_row(s);
    r[0] = k;
    r[1] = qrn_cell(s->strata_f64[qrn_strps_lo][k]);
    r[2] = qrn_cell(s->strata_f64[qrn_strps_hi][k]);
    r[3] = static_cast<double>(s->strata_n[qrn_strn_trt][k]);
    r[4] = static_cast<double>(s->strata_n[qrn_strn_ctl][k]);
    r[5] = static_cast<double>(s->strata_n[qrn_strn_all][k]);
    r[6] = qrn_cell(s->samp.str_total[qrn_strt_weight][k - 1]);
    qrn_tbl_row(t);
  }
  qrn_tbl_finish(s, t);
}
