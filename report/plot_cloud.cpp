// Cloud plots: every unit's value of the score, its logit or a covariate as a point, by
// treatment and status (CloudPlot) or by stratum (StrataCloudPlot), one graph per variable.
#include "report/plot_cloud.h"

#include <cstring>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "report/plotunits.h"

namespace {

using namespace qrn_plot;

// Indexes into the output's rowslots. The data functions bind these addresses to columns once, and
// the rows functions then change the values in place before each row call. The per-stratum plot
// binds no column to kYVal3.
enum : int32_t { kXVal = 0, kYVal1 = 1, kYVal2 = 2, kYVal3 = 3 };

}  // namespace

extern "C" {

// Must run before qrn_plot_cloud_rows for the same position, which takes the data object from
// plots.cloud and relies on the columns bound here.
void qrn_plot_cloud_data(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  void *d = rec->output->plots.cloud = create(rec->output, "CloudPhnt");
  set_desc(rec->output, v);
  dyn_text(d, "_ETitle", title(txt_observed_values_of, v.name, v.namelen));
  dyn_flag(d, "_Vertical", rec->graphs->orient == 2 ? 1 : 0);
  dyn_number(d, "_XMin", rec->vec->samp.axis_lo[v.slot]);
  dyn_number(d, "_XMax", rec->vec->samp.axis_hi[v.slot]);
  dyn_text(d, "_YTicks", treatment_ticks());
  dyn_text(d, "_XLabel", qvstrfmt(kCat, txt_observations));
  // The label is cut to 40: a length of 55 passes 40, a length of 12 stays 12.
  dyn_text(d, "_YLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  dyn_flag(d, "_Match", rec->group->matching ? 1 : 0);
  double *r = rec->output->rowslots;
  column_num(rec->output, d, "XVal", &r[kXVal]);
  column_num(rec->output, d, "YVal1", &r[kYVal1]);
  column_num(rec->output, d, "YVal2", &r[kYVal2]);
  column_num(rec->output, d, "YVal3", &r[kYVal3]);
  // The width is read here, so wid_resp has to be set before the first graph is defined.
  column_text(rec->output, d, "Response", rec->output->charslots.row_resp, rec->output->charslots.wid_resp);
  end_defs(d);
}

void qrn_plot_cloud_rows(const qrn_plotrecs *rec, int32_t p) {
  const int32_t slot = plotted_at(rec->input, rec->balance, rec->vec, p).slot;
  void *d = rec->output->plots.cloud;
  double *r = rec->output->rowslots;
  void *graph = bind(rec->output, d, "CloudPhnt");
  for (const bool treated : {true, false}) {
    clear_slots(rec->output);
    const qrn_lblbuf &label = rec->input->labels[treated ? 0 : 1];
    put_text(rec->output->charslots.row_resp, sizeof rec->output->charslots.row_resp, label.text, label.len);
    // Treated units sit at 4 and control units at 2. The value is set once per treatment group,
    // after the clear, and serves every row of the walk.
    r[kXVal] = treated ? 4 : 2;
    walk_group(rec->work, rec->group, treated, slot, [&](const unit &u) {
      // All three columns are reset for each unit, so that the last unit's value cannot stay in
      // another status's column.
      r[kYVal1] = r[kYVal2] = r[kYVal3] = standard_missing();
      // The cut points fall between whole statuses: 0 goes to YVal1, 1 to YVal2 and 2 to YVal3.
      r[u.status <= 0.1 ? kYVal1 : u.status <= 1.1 ? kYVal2 : kYVal3] = u.value;
      row(rec->output, d);
    });
  }
  clear_slots(rec->output);
  finish(rec->output, d);
  render(rec->output, "CloudPlot", qvstrmsg(kCat, txt_cloud_plots_label), desc_string(rec->output), graph);
}

void qrn_plot_strata_cloud_data(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  const int32_t shown = rec->group->stratashown;
  void *d = rec->output->plots.stratacloud = create(rec->output, "StrataCloudPhnt");
  set_desc(rec->output, v);
  dyn_text(d, "_ETitle", title(txt_strata_observed_values_of, v.name, v.namelen));
  dyn_flag(d, "_Vertical", rec->graphs->orient == 2 ? 1 : 0);
  dyn_number(d, "_YMin", 0);
  // One step is left free on each side of the strata: with 5 shown the axis runs from 0 to 6,
  // while _YEnd is 5.
  dyn_number(d, "_YMax", shown + 1);
  dyn_flag(d, "_Cont", 1);
  // The per-stratum axis spans the units in strata only.
  dyn_number(d, "_XMin", rec->vec->samp.str_vec[0][v.slot]);
  dyn_number(d, "_XMax", rec->vec->samp.str_vec[1][v.slot]);
  // Written through prep because the records hold the group itself as const; prep must therefore
  // not be null here.
  rec->prep->plot_grouplist = strata_ticks(shown);
  dyn_text(d, "_YTicks", rec->prep->plot_grouplist);
  dyn_text(d, "_XLabel", qvstrfmt(kCat, txt_stratum));
  dyn_text(d, "_YLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  dyn_number(d, "_YEnd", shown);
  double *r = rec->output->rowslots;
  column_num(rec->output, d, "XVal", &r[kXVal]);
  column_num(rec->output, d, "YVal1", &r[kYVal1]);
  column_num(rec->output, d, "YVal2", &r[kYVal2]);
  end_defs(d);
}

void qrn_plot_strata_cloud_rows(const qrn_plotrecs *rec, int32_t p) {
  const int32_t slot = plotted_at(rec->input, rec->balance, rec->vec, p).slot, shown = rec->group->stratashown;
  void *d = rec->output->plots.stratacloud;
  double *r = rec->output->rowslots;
  void *graph = bind(rec->output, d, "StrataCloudPhnt");
  walk_vout(rec->work, rec->group, slot, [&](const unit &u) {
    // The half guards the comparison of a double with a count: with 5 shown, stratum 5 passes (5
    // is below 5.5) and stratum 6 is left out.
    if (!in_stratum(u.stratum) || u.stratum > shown + 0.5) return;
    // Cleared for each unit, since only one of the two value columns is filled below: YVal1 for
    // treated, YVal2 for control.
    clear_slots(rec->output);
    r[kXVal] = u.stratum;
    r[u.treat >= 0.5 ? kYVal1 : kYVal2] = u.value;
    row(rec->output, d);
  });
  finish(rec->output, d);
  render(rec->output, "StrataCloudPlot", qvstrmsg(kCat, txt_strata_cloud_plots_label), desc_string(rec->output), graph);
}

}  // extern "C"

namespace {

// The graph of position p, the family's records as the context: its data object, then its rows.
void cloud_at(void *context, int32_t p) {
  // The context must be the address of a qrn_plotrecs, as the each_position calls below pass it.
  const qrn_plotrecs *rec = static_cast<const qrn_plotrecs *>(context);
  qrn_plot_cloud_data(rec, p);
  qrn_plot_cloud_rows(rec, p);
}

void strata_cloud_at(void *context, int32_t p) {
  const qrn_plotrecs *rec = static_cast<const qrn_plotrecs *>(context);
  qrn_plot_strata_cloud_data(rec, p);
  qrn_plot_strata_cloud_rows(rec, p);
}

}  // namespace

extern "C" {

// Weights, prep and run are null in these records, so the functions that draw this family must not
// read them.
void qrn_plot_cloud(const qrn_input *input, const qrn_balance *balance, const qrn_graphs *graphs,
                    const qrn_statvec *vec, const qrn_group *group, qrn_work *work, qrn_output *output) {
  open_family(output, txt_cloud_plots, txt_cloud_plots_label);
  output->charslots.wid_resp = resp_width(input);
  qrn_plotrecs rec{input, balance, nullptr, graphs, vec, group, nullptr, work, output, nullptr};
  each_position(balance, group, graphs->cloudps, graphs->cloudlps, graphs->cloudvars, cloud_at, &rec);
  close_family(output);
}

// Takes the same options as the each_position call above, so the two must change together. Each
// position counts once, with no panels to multiply by.
int32_t qrn_plot_cloud_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group) {
  return position_count(balance, group, graphs->cloudps, graphs->cloudlps, graphs->cloudvars);
}

void qrn_plot_strata_cloud(const qrn_input *input, const qrn_balance *balance, const qrn_graphs *graphs,
                           const qrn_statvec *vec, qrn_group *group, qrn_work *work, qrn_output *output, qrn_run *run) {
  open_family(output, txt_strata_cloud_plots, txt_strata_cloud_plots_label);
  output->charslots.wid_resp = resp_width(input);
  // Called once for the family, ahead of the graphs, so it is not repeated per variable.
  warn_strata_shown(group, run);
  qrn_plotrecs rec{input, balance, nullptr, graphs, vec, group, &group->plotprep, work, output, run};
  each_position(balance, group, graphs->cloudps, graphs->cloudlps, graphs->cloudvars, strata_cloud_at, &rec);
  close_family(output);
}

}  // extern "C"
