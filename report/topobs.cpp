// LargestWgtObs and MatchMostObs: the two descending top lists side by side, treated and
// control, with their ID values; an empty entry on one side shows ".".
#include "report/topobs.h"

#include <cstring>

#include "host/missing.h"
#include "report/tablesend.h"
#include "report/topobs_slots.h"
#include "state/codes.h"

namespace {

void copy_ids(int32_t nid, qrn_weights *w, int32_t i) {
  if (nid == 0) return;
  const qrn_toplist &top = w->toplist;
  std::memcpy(w->idtext1, top.top_idtext_trt[i], static_cast<size_t>(w->idtextlen));
  std::memcpy(w->idtext2, top.top_idtext_ctl[i], static_cast<size_t>(w->idtextlen));
  std::memcpy(w->idnum1, top.top_idnum_trt[i], sizeof(double) * static_cast<size_t>(nid));
  std::memcpy(w->idnum2, top.top_idnum_ctl[i], sizeof(double) * static_cast<size_t>(nid));
}

struct Sides {
  bool trt, ctl;  // the blocks the table has columns for
};

// The rows of the lists; scale_trt and scale_ctl divide the scaled cells (0: none). A list
// without columns counts as empty, so no row shows only missing cells.
void list_rows(int32_t nid, qrn_weights *w, qrn_output *out, void *table, Sides shown, double scale_trt,
               double scale_ctl) {
  const qrn_toplist &top = w->toplist;
  double *r = out->toprow;
  const double dot = standard_missing();
  for (int32_t i = 0; i < top.top_n; ++i) {
    const double t = shown.trt ? top.top_val_trt[i] : -1.0, c = shown.ctl ? top.top_val_ctl[i] : -1.0;
    if (t < 0 && c < 0) continue;
    r[qrn_topobs_trt_obs] = t < 0 ? dot : top.top_obs_trt[i];
    r[qrn_topobs_trt_value] = t < 0 ? dot : t;
    r[qrn_topobs_trt_scaled] = t < 0 || scale_trt == 0 ? dot : t / scale_trt;
    r[qrn_topobs_ctl_obs] = c < 0 ? dot : top.top_obs_ctl[i];
    r[qrn_topobs_ctl_value] = c < 0 ? dot : c;
    r[qrn_topobs_ctl_scaled] = c < 0 || scale_ctl == 0 ? dot : c / scale_ctl;
    copy_ids(nid, w, i);
    qrn_tbl_row(table);
  }
}

}  // namespace

extern "C" void qrn_table_largestwgt(const qrn_input *input, const qrn_group *group, qrn_weights *weights,
                                     qrn_output *output) {
  void *t = output->tables.largestwgt;
  const qrn_groupscores &g = group->scores;
  const qrn_tbl_dynvar dyn[] = {
      {"_TrtLevel", input->labels[0].text, input->labels[0].len},
      {"_TrtLevelWgt", g.lbl_wscale_trt, g.wscale_trt_len},
      {"_CntlLevel", input->labels[1].text, input->labels[1].len},
      {"_CntlLevelWgt", g.lbl_wscale_ctl, g.wscale_ctl_len},
  };
  qrn_tbl_bind_n(output, t, "LargestWgtObs", 4, dyn);
  list_rows(input->nid, weights, output, t, {weights->wgtcode != qrn_wgt_att, true}, g.wscale_trt, g.wscale_ctl);
  qrn_tbl_finish(output, t);
}

extern "C" void qrn_table_matchmost(const qrn_input *input, const qrn_matchopts *match, qrn_weights *weights,
                                    qrn_output *output) {
  void *t = output->tables.matchmost;
  qrn_tbl_bind(output, t, "MatchMostObs", "_TrtLevel", &input->labels[0], "_CntlLevel", &input->labels[1]);
  list_rows(input->nid, weights, output, t, {match->method != qrn_method_replace, match->optform != qrn_opt_varratio},
            0, 0);
  qrn_tbl_finish(output, t);
}
