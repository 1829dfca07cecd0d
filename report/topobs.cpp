// LargestWgtObs and MatchMostObs: the two descending top lists side by side, treated and
// control, with their ID values; an empty entry on one side shows ".".
#include <cstring>

#include "host/missing.h"
#include "report/tablesend.h"
#include "report/writers.h"

namespace {

enum : int32_t { kTrtObs = 0, kCtlObs = 1, kTrtValue = 2, kTrtScaled = 3, kCtlValue = 4, kCtlScaled = 5 };

void copy_ids(qrn_state *s, int32_t i) {
  if (s->input.nid == 0) return;
  const qrn_toplist &top = s->weights.toplist;
  std::memcpy(s->weights.idtext1, top.top_idtext_trt[i], static_cast<size_t>(s->weights.idtextlen));
  std::memcpy(s->weights.idtext2, top.top_idtext_ctl[i], static_cast<size_t>(s->weights.idtextlen));
  std::memcpy(s->weights.idnum1, top.top_idnum_trt[i], sizeof(double) * static_cast<size_t>(s->input.nid));
  std::memcpy(s->weights.idnum2, top.top_idnum_ctl[i], sizeof(double) * static_cast<size_t>(s->input.nid));
}

struct Sides {
  bool trt, ctl;  // the blocks the table has columns for
};

// The rows of the lists; scale_trt and scale_ctl divide the scaled cells (0: none). A list
// without columns counts as empty, so no row shows only missing cells.
void list_rows(qrn_state *s, void *table, Sides shown, double scale_trt, double scale_ctl) {
  const qrn_toplist &top = s->weights.toplist;
  double *r = s->output.toprow;
  const double dot = standard_missing();
  for (int32_t i = 0; i < top.top_n; ++i) {
    const double t = shown.trt ? top.top_val_trt[i] : -1.0, c = shown.ctl ? top.top_val_ctl[i] : -1.0;
    if (t < 0 && c < 0) continue;
    r[kTrtObs] = t < 0 ? dot : top.top_obs_trt[i];
    r[kTrtValue] = t < 0 ? dot : t;
    r[kTrtScaled] = t < 0 || scale_trt == 0 ? dot : t / scale_trt;
    r[kCtlObs] = c < 0 ? dot : top.top_obs_ctl[i];
    r[kCtlValue] = c < 0 ? dot : c;
    r[kCtlScaled] = c < 0 || scale_ctl == 0 ? dot : c / scale_ctl;
    copy_ids(s, i);
    qrn_tbl_row(table);
  }
}

}  // namespace

extern "C" void qrn_table_largestwgt(qrn_state *s) {
  void *t = s->output.tables.largestwgt;
  const qrn_groupscores &g = s->group.scores;
  const qrn_tbl_dynvar dyn[] = {
      {"_TrtLevel", s->input.labels[0].text, s->input.labels[0].len},
      {"_TrtLevelWgt", g.lbl_wscale_trt, g.wscale_trt_len},
      {"_CntlLevel", s->input.labels[1].text, s->input.labels[1].len},
      {"_CntlLevelWgt", g.lbl_wscale_ctl, g.wscale_ctl_len},
  };
  qrn_tbl_bind_n(&s->output, t, "LargestWgtObs", 4, dyn);
  list_rows(s, t, {s->weights.wgtcode != qrn_wgt_att, true}, g.wscale_trt, g.wscale_ctl);
  qrn_tbl_finish(&s->output, t);
}

extern "C" void qrn_table_matchmost(qrn_state *s) {
  void *t = s->output.tables.matchmost;
  qrn_tbl_bind(&s->output, t, "MatchMostObs", "_TrtLevel", &s->input.labels[0], "_CntlLevel", &s->input.labels[1]);
  list_rows(s, t, {s->match.method != qrn_method_replace, s->match.optform != qrn_opt_varratio}, 0, 0);
  qrn_tbl_finish(&s->output, t);
}
