// StrataInfo: one row per propensity-score stratum with its score limits, group frequencies
// and weight.
#include "report/balancerows.h"
#include "report/tablesend.h"
#include "report/writers.h"

extern "C" void qrn_table_stratainfo(qrn_state *s) {
  void *t = s->output.tables.stratainfo;
  qrn_tbl_bind(&s->output, t, "StrataInfo", nullptr, nullptr, nullptr, nullptr);
  double *r = s->output.rowslots;
  for (int32_t k = 1; k <= s->stratify.nstrata; ++k) {
    qrn_tbl_clear_row(&s->output);
    r[0] = k;
    r[1] = qrn_cell(s->stratify.strata_f64[qrn_strps_lo][k]);
    r[2] = qrn_cell(s->stratify.strata_f64[qrn_strps_hi][k]);
    r[3] = static_cast<double>(s->stratify.strata_n[qrn_strn_trt][k]);
    r[4] = static_cast<double>(s->stratify.strata_n[qrn_strn_ctl][k]);
    r[5] = static_cast<double>(s->stratify.strata_n[qrn_strn_all][k]);
    r[6] = qrn_cell(s->statvec.samp.str_total[qrn_strt_weight][k - 1]);
    qrn_tbl_row(t);
  }
  qrn_tbl_finish(&s->output, t);
}
