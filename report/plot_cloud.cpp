// Cloud plots: every unit's value of the score, its logit or a covariate as a point, by
// treatment and status (CloudPlot) or by stratum (StrataCloudPlot), one graph per variable.
#include <cstring>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "report/plotunits.h"
#include "report/writers.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVal = 0, kYVal1 = 1, kYVal2 = 2, kYVal3 = 3 };

}  // namespace

extern "C" {

void qrn_plot_cloud_data(qrn_state *s, int32_t p) {
  const plotted v = plotted_at(&s->input, &s->balance, &s->statvec, p);
  void *d = s->output.plots.cloud = create(&s->output, "CloudPhnt");
  set_desc(&s->output, v);
  dyn_text(d, "_ETitle", title(144, v.name, v.namelen));
  dyn_flag(d, "_Vertical", s->graphs.orient == 2 ? 1 : 0);
  dyn_number(d, "_XMin", s->statvec.samp.axis_lo[v.slot]);
  dyn_number(d, "_XMax", s->statvec.samp.axis_hi[v.slot]);
  dyn_text(d, "_YTicks", treatment_ticks());
  dyn_text(d, "_XLabel", qvstrfmt(kCat, 138));
  dyn_text(d, "_YLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  dyn_flag(d, "_Match", s->group.matching ? 1 : 0);
  double *r = s->output.rowslots;
  column_num(d, "XVal", &r[kXVal]);
  column_num(d, "YVal1", &r[kYVal1]);
  column_num(d, "YVal2", &r[kYVal2]);
  column_num(d, "YVal3", &r[kYVal3]);
  column_text(d, "Response", s->output.charslots.row_resp, s->output.charslots.wid_resp);
  end_defs(d);
}

void qrn_plot_cloud_rows(qrn_state *s, int32_t p) {
  const int32_t slot = plotted_at(&s->input, &s->balance, &s->statvec, p).slot;
  void *d = s->output.plots.cloud;
  double *r = s->output.rowslots;
  void *graph = bind(&s->output, d, "CloudPhnt");
  for (const bool treated : {true, false}) {
    clear_slots(&s->output);
    const qrn_lblbuf &label = s->input.labels[treated ? 0 : 1];
    put_text(s->output.charslots.row_resp, sizeof s->output.charslots.row_resp, label.text, label.len);
    r[kXVal] = treated ? 4 : 2;
    walk_group(&s->work, &s->group, treated, slot, [&](const unit &u) {
      r[kYVal1] = r[kYVal2] = r[kYVal3] = standard_missing();
      r[u.status <= 0.1 ? kYVal1 : u.status <= 1.1 ? kYVal2 : kYVal3] = u.value;
      row(d);
    });
  }
  clear_slots(&s->output);
  finish(&s->output, d);
  render(&s->output, "CloudPlot", qvstrmsg(kCat, 21), desc_string(&s->output), graph);
}

void qrn_plot_strata_cloud_data(qrn_state *s, int32_t p) {
  const plotted v = plotted_at(&s->input, &s->balance, &s->statvec, p);
  const int32_t shown = s->group.stratashown;
  void *d = s->output.plots.stratacloud = create(&s->output, "StrataCloudPhnt");
  set_desc(&s->output, v);
  dyn_text(d, "_ETitle", title(150, v.name, v.namelen));
  dyn_flag(d, "_Vertical", s->graphs.orient == 2 ? 1 : 0);
  dyn_number(d, "_YMin", 0);
  dyn_number(d, "_YMax", shown + 1);
  dyn_flag(d, "_Cont", 1);
  // The per-stratum axis spans the units in strata only.
  dyn_number(d, "_XMin", s->statvec.samp.str_vec[0][v.slot]);
  dyn_number(d, "_XMax", s->statvec.samp.str_vec[1][v.slot]);
  s->group.plotprep.plot_grouplist = strata_ticks(shown);
  dyn_text(d, "_YTicks", s->group.plotprep.plot_grouplist);
  dyn_text(d, "_XLabel", qvstrfmt(kCat, 139));
  dyn_text(d, "_YLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  dyn_number(d, "_YEnd", shown);
  double *r = s->output.rowslots;
  column_num(d, "XVal", &r[kXVal]);
  column_num(d, "YVal1", &r[kYVal1]);
  column_num(d, "YVal2", &r[kYVal2]);
  end_defs(d);
}

void qrn_plot_strata_cloud_rows(qrn_state *s, int32_t p) {
  const int32_t slot = plotted_at(&s->input, &s->balance, &s->statvec, p).slot, shown = s->group.stratashown;
  void *d = s->output.plots.stratacloud;
  double *r = s->output.rowslots;
  void *graph = bind(&s->output, d, "StrataCloudPhnt");
  walk_vout(&s->work, &s->group, slot, [&](const unit &u) {
    if (!in_stratum(u.stratum) || u.stratum > shown + 0.5) return;
    clear_slots(&s->output);
    r[kXVal] = u.stratum;
    r[u.treat >= 0.5 ? kYVal1 : kYVal2] = u.value;
    row(d);
  });
  finish(&s->output, d);
  render(&s->output, "StrataCloudPlot", qvstrmsg(kCat, 31), desc_string(&s->output), graph);
}

}  // extern "C"

namespace {

void cloud_at(void *context, int32_t p) {
  qrn_state *s = static_cast<qrn_state *>(context);
  qrn_plot_cloud_data(s, p);
  qrn_plot_cloud_rows(s, p);
}

void strata_cloud_at(void *context, int32_t p) {
  qrn_state *s = static_cast<qrn_state *>(context);
  qrn_plot_strata_cloud_data(s, p);
  qrn_plot_strata_cloud_rows(s, p);
}

}  // namespace

extern "C" {

void qrn_plot_cloud(qrn_state *s) {
  open_family(&s->output, 20, 21);
  s->output.charslots.wid_resp = resp_width(&s->input);
  each_position(&s->balance, &s->group, s->graphs.cloudps, s->graphs.cloudlps, s->graphs.cloudvars, cloud_at, s);
  close_family(&s->output);
}

void qrn_plot_strata_cloud(qrn_state *s) {
  open_family(&s->output, 30, 31);
  s->output.charslots.wid_resp = resp_width(&s->input);
  warn_strata_shown(&s->group, &s->run);
  each_position(&s->balance, &s->group, s->graphs.cloudps, s->graphs.cloudlps, s->graphs.cloudvars, strata_cloud_at, s);
  close_family(&s->output);
}

}  // extern "C"
