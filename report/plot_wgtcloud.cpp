// The weight cloud: every unit's weight by treatment, outside and inside the support region,
// with reference lines at the levels above which a weight counts as large.
#include "report/plot_wgtcloud.h"

#include <algorithm>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotsend.h"
#include "report/plotunits.h"
#include "state/codes.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVal = 0, kYVal1 = 1, kYVal2 = 2, kYVal3 = 3 };

// The reference levels of the weight kind; the highest of them (at least 0).
double reference_levels(const qrn_weights *weights, const qrn_groupscores &g, void *d) {
  // Under ATT weights only the control level is sent and returned; the treated level takes no
  // part.
  if (weights->wgtcode == qrn_wgt_att) {
    dyn_flag(d, "_AttWgt", 1), dyn_flag(d, "_AteWgt", 0), dyn_flag(d, "_StabWgt", 0);
    dyn_number(d, "_CntlWgtRef", g.wref_ctl);
    return std::max(g.wref_ctl, 0.0);
  }
  // Any other weight code sends none of the flags and returns 0, which leaves the upper axis end
  // to the largest weight unless that is negative.
  if (weights->wgtcode != qrn_wgt_ate) return 0.0;
  if (weights->stabilize) {
    dyn_flag(d, "_AttWgt", 0), dyn_flag(d, "_AteWgt", 0), dyn_flag(d, "_StabWgt", 1);
    dyn_number(d, "_WgtRef", g.wref_mult_eff);
    return std::max(g.wref_mult_eff, 0.0);
  }
  dyn_flag(d, "_AttWgt", 0), dyn_flag(d, "_AteWgt", 1), dyn_flag(d, "_StabWgt", 0);
  dyn_number(d, "_TrtWgtRef", g.wref_trt);
  dyn_number(d, "_CntlWgtRef", g.wref_ctl);
  // Both groups have their own level here, and the axis must reach the higher: 8 for control and
  // 12 for treated return 12.
  return std::max({g.wref_ctl, g.wref_trt, 0.0});
}

int32_t weight_label(const qrn_weights *weights) {
  if (weights->wgtcode == qrn_wgt_att) return txt_att_weight_axis;
  return weights->stabilize ? txt_stabilized_ate_weight_axis : txt_ate_weight_axis;
}

}  // namespace

extern "C" void qrn_plot_wgtcloud(const qrn_input *input, const qrn_weights *weights, const qrn_graphs *graphs,
                                  const qrn_group *group, qrn_work *work, qrn_output *output) {
  int32_t length = 0;
  const char *name = msg_text(txt_weights, &length);
  put_text(output->charslots.row_desc, sizeof output->charslots.row_desc, name, length);
  // put_text cuts its own copy of the length, so the width kept beside the slot has to be cut to
  // the slot's size again.
  output->charslots.wid_desc = std::min(length, static_cast<int32_t>(sizeof output->charslots.row_desc));
  // The width must be known before column_text binds the Response column with it. It is the longer
  // of the two treatment labels, so either fits.
  output->charslots.wid_resp = resp_width(input);

  void *d = output->plots.wgtcloud = create(output, "WgtCloudPhnt");
  dyn_text(d, "_ETitle", qvstrfmt(kCat, txt_weight_distribution));
  dyn_flag(d, "_Vertical", graphs->orient == 2 ? 1 : 0);
  const double highest = reference_levels(weights, group->scores, d);
  dyn_number(d, "_XMin", group->scores.wgt_axis_lo);
  // The axis is stretched to hold the reference lines: a largest weight of 6 with a level of 10
  // ends it at 10.
  dyn_number(d, "_XMax", std::max(group->scores.wgt_max, highest));
  dyn_text(d, "_YTicks", treatment_ticks());
  dyn_text(d, "_XLabel", qvstrfmt(kCat, txt_observations));
  dyn_text(d, "_YLabel", qvstrmsg(kCat, weight_label(weights)));
  double *r = output->rowslots;
  column_num(output, d, "XVal", &r[kXVal]);
  column_num(output, d, "YVal1", &r[kYVal1]);
  column_num(output, d, "YVal2", &r[kYVal2]);
  column_text(output, d, "Response", output->charslots.row_resp, output->charslots.wid_resp);
  end_defs(d);

  void *graph = bind(output, d, "WgtCloudPhnt");
  // Treated units are sent first, at 4 on the treatment axis, then control units at 2. Labels are
  // stored with treated at 0 and control at 1.
  for (const bool treated : {true, false}) {
    clear_slots(output);
    const qrn_lblbuf &label = input->labels[treated ? 0 : 1];
    put_text(output->charslots.row_resp, sizeof output->charslots.row_resp, label.text, label.len);
    r[kXVal] = treated ? 4 : 2;
    // The callback runs once per unit of the walk and sends one row. The label and the axis
    // position stay in their slots for the whole treatment group.
    walk_group(work, group, treated, 0, [&](const unit &u) {
      // The slots keep their values between rows, so they are reset for each unit; otherwise the
      // weight of an earlier unit would appear again in the other column.
      r[kYVal1] = r[kYVal2] = r[kYVal3] = standard_missing();
      // A status up to 0.1 puts the weight in YVal1 and a higher one in YVal2, so a row carries a
      // weight in just one of the two columns.
      r[u.status <= 0.1 ? kYVal1 : kYVal2] = weighted_weight(weights, u);
      row(output, d);
    });
  }
  // No closing empty row is sent here; the slots are only reset so that no value of the last unit
  // stays behind.
  clear_slots(output);
  finish(output, d);
  void *description = qvstrmsg(kCat, txt_weight_cloud_label);
  render(output, "WgtCloudPlot", description, description, graph);
  close_family(output);
}
