// Box plots: for the score, its logit and each selected covariate, the treated and control
// values of every sample group (BoxPlot) or every stratum (StrataBoxPlot), one graph each.
#include <cstring>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "report/plotunits.h"
#include "report/writers.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kYVal = 0, kXVal = 1, kXFrq = 2, kXWgt = 3 };

using family = titled_family;
constexpr family kBox{14, 15, 140, "BoxPhnt", "BoxPlot", false};
constexpr family kStrataBox{24, 25, 146, "StrataBoxPhnt", "StrataBoxPlot", true};

void define(qrn_state *s, const family &f, const plotted &v, int32_t categories) {
  void *d = create(&s->output, f.data);
  (f.strata ? s->output.plots.stratabox : s->output.plots.box) = d;
  set_desc(&s->output, v);
  const bool vertical = s->graphs.orient == 2;
  dyn_text(d, "_ETitle", title(f.title, v.name, v.namelen));
  dyn_flag(d, "_Vertical", vertical ? 1 : 0);
  dyn_number(d, "_YMax", categories + (vertical ? 0.5 : 0.9));
  dyn_text(d, "_YLabel", qvstrfmt(kCat, f.strata ? 139 : 138));
  dyn_number(d, "_YEnd", categories);
  dyn_text(d, "_XLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  // The per-stratum axis spans the units in strata only.
  dyn_number(d, "_XMin", f.strata ? s->statvec.samp.str_vec[0][v.slot] : s->statvec.samp.axis_lo[v.slot]);
  dyn_number(d, "_XMax", f.strata ? s->statvec.samp.str_vec[1][v.slot] : s->statvec.samp.axis_hi[v.slot]);
  if (f.strata) s->group.plotprep.plot_grouplist = strata_ticks(categories);
  dyn_text(d, "_YTicks", s->group.plotprep.plot_grouplist);
  dyn_number(d, "_YMin", 0.5);
  double *r = s->output.rowslots;
  column_num(d, "YVal", &r[kYVal]);
  column_text(d, "Response", s->output.charslots.row_resp, s->output.charslots.wid_resp);
  column_num(d, "XVal", &r[kXVal]);
  column_num(d, "XFrq", &r[kXFrq]);
  column_num(d, "XWgt", &r[kXWgt]);
  end_defs(d);
}

// The rows of one sample group at position k, the treated box above the control box.
void group_rows(qrn_state *s, void *d, int32_t slot, int32_t k, double floor,
                double (*weight)(const qrn_weights *, const unit &)) {
  double *r = s->output.rowslots;
  for (const bool treated : {true, false}) {
    clear_slots(&s->output);
    const qrn_lblbuf &label = s->input.labels[treated ? 0 : 1];
    put_text(s->output.charslots.row_resp, sizeof s->output.charslots.row_resp, label.text, label.len);
    r[kYVal] = k + (treated ? 0.15 : -0.15);
    walk_group(&s->work, &s->group, treated, slot, [&](const unit &u) {
      if (floor >= 0 && !(u.status > floor)) return;
      r[kXVal] = u.value;
      r[kXFrq] = u.freq;
      r[kXWgt] = weight(&s->weights, u);
      row(d);
    });
  }
}

double unit_weight(const qrn_weights *, const unit &) { return 1.0; }

double strata_weight(const qrn_state *s, const unit &u) {
  if (s->weights.wgtcode == qrn_wgt_none) return 1.0;
  if (s->group.matching) return matched_weight(&s->weights, u);
  return weighted_weight(&s->weights, u);
}

}  // namespace

extern "C" {

void qrn_plot_box_data(qrn_state *s, int32_t p) {
  define(s, kBox, plotted_at(&s->input, &s->balance, &s->statvec, p), s->group.plotprep.grp_count);
}

void qrn_plot_strata_box_data(qrn_state *s, int32_t p) {
  define(s, kStrataBox, plotted_at(&s->input, &s->balance, &s->statvec, p), s->group.stratashown);
}

void qrn_plot_box_rows(qrn_state *s, int32_t p) {
  const plotted v = plotted_at(&s->input, &s->balance, &s->statvec, p);
  void *d = s->output.plots.box;
  void *graph = bind(&s->output, d, kBox.data);
  const qrn_plotprep &g = s->group.plotprep;
  int32_t k = 0;
  group_rows(s, d, v.slot, ++k, -1, unit_weight);
  if (g.grp_region) group_rows(s, d, v.slot, ++k, 0.1, unit_weight);
  if (g.grp_weighted) group_rows(s, d, v.slot, ++k, 0.1, weighted_weight);
  if (g.grp_matched) group_rows(s, d, v.slot, ++k, 1.1, unit_weight);
  if (g.grp_matchwgt) group_rows(s, d, v.slot, ++k, 1.1, matched_weight);
  finish(&s->output, d);
  render(&s->output, kBox.graph, qvstrmsg(kCat, kBox.group_label), desc_string(&s->output), graph);
}

void qrn_plot_strata_box_rows(qrn_state *s, int32_t p) {
  const plotted v = plotted_at(&s->input, &s->balance, &s->statvec, p);
  void *d = s->output.plots.stratabox;
  void *graph = bind(&s->output, d, kStrataBox.data);
  double *r = s->output.rowslots;
  walk_vout(&s->work, &s->group, v.slot, [&](const unit &u) {
    if (!in_stratum(u.stratum)) return;
    clear_slots(&s->output);
    const bool treated = u.treat >= 0.5;
    const qrn_lblbuf &label = s->input.labels[treated ? 0 : 1];
    put_text(s->output.charslots.row_resp, sizeof s->output.charslots.row_resp, label.text, label.len);
    // Strata beyond those shown are sent too; the axis shows only the first ones.
    r[kYVal] = u.stratum + (treated ? 0.15 : -0.15);
    r[kXVal] = u.value;
    r[kXFrq] = u.freq;
    r[kXWgt] = strata_weight(s, u);
    row(d);
  });
  finish(&s->output, d);
  render(&s->output, kStrataBox.graph, qvstrmsg(kCat, kStrataBox.group_label), desc_string(&s->output), graph);
}

}  // extern "C"

namespace {

void box_at(void *context, int32_t p) {
  qrn_state *s = static_cast<qrn_state *>(context);
  qrn_plot_box_data(s, p);
  qrn_plot_box_rows(s, p);
}

void strata_box_at(void *context, int32_t p) {
  qrn_state *s = static_cast<qrn_state *>(context);
  qrn_plot_strata_box_data(s, p);
  qrn_plot_strata_box_rows(s, p);
}

}  // namespace

extern "C" {

void qrn_plot_box(qrn_state *s) {
  open_family(&s->output, kBox.group_name, kBox.group_label);
  s->output.charslots.wid_resp = resp_width(&s->input);
  each_position(&s->balance, &s->group, s->graphs.boxps, s->graphs.boxlps, s->graphs.boxvars, box_at, s);
  close_family(&s->output);
}

void qrn_plot_strata_box(qrn_state *s) {
  open_family(&s->output, kStrataBox.group_name, kStrataBox.group_label);
  s->output.charslots.wid_resp = resp_width(&s->input);
  warn_strata_shown(&s->group, &s->run);
  each_position(&s->balance, &s->group, s->graphs.boxps, s->graphs.boxlps, s->graphs.boxvars, strata_box_at, s);
  close_family(&s->output);
}

}  // extern "C"
