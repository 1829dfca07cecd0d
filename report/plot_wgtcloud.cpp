// The weight cloud: every unit's weight by treatment, outside and inside the support region,
// with reference lines at the levels above which a weight counts as large.
#include <algorithm>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotsend.h"
#include "report/plotunits.h"
#include "report/writers.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVal = 0, kYVal1 = 1, kYVal2 = 2, kYVal3 = 3 };

// The reference levels of the weight kind; the highest of them (at least 0).
double reference_levels(qrn_state *s, void *d) {
  const qrn_groupscores &g = s->group.scores;
  if (s->weights.wgtcode == qrn_wgt_att) {
    dyn_flag(d, "_AttWgt", 1), dyn_flag(d, "_AteWgt", 0), dyn_flag(d, "_StabWgt", 0);
    dyn_number(d, "_CntlWgtRef", g.wref_ctl);
    return std::max(g.wref_ctl, 0.0);
  }
  if (s->weights.wgtcode != qrn_wgt_ate) return 0.0;
  if (s->weights.stabilize) {
    dyn_flag(d, "_AttWgt", 0), dyn_flag(d, "_AteWgt", 0), dyn_flag(d, "_StabWgt", 1);
    dyn_number(d, "_WgtRef", g.wref_mult_eff);
    return std::max(g.wref_mult_eff, 0.0);
  }
  dyn_flag(d, "_AttWgt", 0), dyn_flag(d, "_AteWgt", 1), dyn_flag(d, "_StabWgt", 0);
  dyn_number(d, "_TrtWgtRef", g.wref_trt);
  dyn_number(d, "_CntlWgtRef", g.wref_ctl);
  return std::max({g.wref_ctl, g.wref_trt, 0.0});
}

int32_t weight_label(const qrn_state *s) {
  if (s->weights.wgtcode == qrn_wgt_att) return 89;
  return s->weights.stabilize ? 88 : 87;
}

}  // namespace

extern "C" void qrn_plot_wgtcloud(qrn_state *s) {
  int32_t length = 0;
  const char *name = msg_text(86, &length);
  put_text(s->output.charslots.row_desc, sizeof s->output.charslots.row_desc, name, length);
  s->output.charslots.wid_desc = std::min(length, static_cast<int32_t>(sizeof s->output.charslots.row_desc));
  s->output.charslots.wid_resp = resp_width(&s->input);

  void *d = s->output.plots.wgtcloud = create(&s->output, "WgtCloudPhnt");
  dyn_text(d, "_ETitle", qvstrfmt(kCat, 145));
  dyn_flag(d, "_Vertical", s->graphs.orient == 2 ? 1 : 0);
  const double highest = reference_levels(s, d);
  dyn_number(d, "_XMin", s->group.scores.wgt_axis_lo);
  dyn_number(d, "_XMax", std::max(s->group.scores.wgt_max, highest));
  dyn_text(d, "_YTicks", treatment_ticks());
  dyn_text(d, "_XLabel", qvstrfmt(kCat, 138));
  dyn_text(d, "_YLabel", qvstrmsg(kCat, weight_label(s)));
  double *r = s->output.rowslots;
  column_num(d, "XVal", &r[kXVal]);
  column_num(d, "YVal1", &r[kYVal1]);
  column_num(d, "YVal2", &r[kYVal2]);
  column_text(d, "Response", s->output.charslots.row_resp, s->output.charslots.wid_resp);
  end_defs(d);

  void *graph = bind(&s->output, d, "WgtCloudPhnt");
  for (const bool treated : {true, false}) {
    clear_slots(&s->output);
    const qrn_lblbuf &label = s->input.labels[treated ? 0 : 1];
    put_text(s->output.charslots.row_resp, sizeof s->output.charslots.row_resp, label.text, label.len);
    r[kXVal] = treated ? 4 : 2;
    walk_group(&s->work, &s->group, treated, 0, [&](const unit &u) {
      r[kYVal1] = r[kYVal2] = r[kYVal3] = standard_missing();
      r[u.status <= 0.1 ? kYVal1 : kYVal2] = weighted_weight(&s->weights, u);
      row(d);
    });
  }
  clear_slots(&s->output);
  finish(&s->output, d);
  void *description = qvstrmsg(kCat, 22);
  render(&s->output, "WgtCloudPlot", description, description, graph);
  close_family(&s->output);
}
