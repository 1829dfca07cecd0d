// Box plots: for the score, its logit and each selected covariate, the treated and control
// values of every sample group (BoxPlot) or every stratum (StrataBoxPlot), one graph each.
#include "report/plot_box.h"

#include <cstring>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "report/plotunits.h"
#include "state/codes.h"

namespace {

using namespace qrn_plot;

// Slots of one row, which stands for one unit: its position on the category axis, its value, its
// frequency and its weight.
enum : int32_t { kYVal = 0, kXVal = 1, kXFrq = 2, kXWgt = 3 };

using family = titled_family;
constexpr family kBox{txt_box_plots, txt_box_plots_label, txt_distribution_of, "BoxPhnt", "BoxPlot", false};
constexpr family kStrataBox{txt_strata_box_plots,
                            txt_strata_box_plots_label,
                            txt_strata_distribution_of,
                            "StrataBoxPhnt",
                            "StrataBoxPlot",
                            true};

// Creates the data object of one graph, keeps it in the output's plot slots for the row functions,
// sets the dynamic values and binds the columns. The number of categories is the count of sample
// groups or of strata shown.
void define(const qrn_plotrecs *rec, const family &f, const plotted &v, int32_t categories) {
  void *d = create(rec->output, f.data);
  (f.strata ? rec->output->plots.stratabox : rec->output->plots.box) = d;
  set_desc(rec->output, v);
  const bool vertical = rec->graphs->orient == 2;
  dyn_text(d, "_ETitle", title(f.title, v.name, v.namelen));
  dyn_flag(d, "_Vertical", vertical ? 1 : 0);
  // The axis runs a little past the last category: 4 categories give 4.5 when vertical and 4.9
  // when horizontal.
  dyn_number(d, "_YMax", categories + (vertical ? 0.5 : 0.9));
  dyn_text(d, "_YLabel", qvstrfmt(kCat, f.strata ? txt_stratum : txt_observations));
  dyn_number(d, "_YEnd", categories);
  dyn_text(d, "_XLabel", qvstr(v.label, v.labellen < 40 ? v.labellen : 40));
  // The per-stratum axis spans the units in strata only.
  dyn_number(d, "_XMin", f.strata ? rec->vec->samp.str_vec[0][v.slot] : rec->vec->samp.axis_lo[v.slot]);
  dyn_number(d, "_XMax", f.strata ? rec->vec->samp.str_vec[1][v.slot] : rec->vec->samp.axis_hi[v.slot]);
  // Through prep this writes to the group's own plotprep, which the next line reads, so the ticks
  // must be stored first. The plain box plots have a null prep and keep their existing list.
  if (f.strata) rec->prep->plot_grouplist = strata_ticks(categories);
  dyn_text(d, "_YTicks", rec->group->plotprep.plot_grouplist);
  dyn_number(d, "_YMin", 0.5);
  double *r = rec->output->rowslots;
  column_num(rec->output, d, "YVal", &r[kYVal]);
  // The column takes its width from wid_resp, so the callers set that before any graph is defined.
  column_text(rec->output, d, "Response", rec->output->charslots.row_resp, rec->output->charslots.wid_resp);
  column_num(rec->output, d, "XVal", &r[kXVal]);
  column_num(rec->output, d, "XFrq", &r[kXFrq]);
  column_num(rec->output, d, "XWgt", &r[kXWgt]);
  end_defs(d);
}

// The rows of one sample group at position k, the treated box above the control box.
void group_rows(const qrn_plotrecs *rec, void *d, int32_t slot, int32_t k, double floor,
                double (*weight)(const qrn_weights *, const unit &)) {
  double *r = rec->output->rowslots;
  // Each treatment arm needs its own walk over the units, since the label and position are set
  // once and then hold for all of its rows. At position 2 the treated box lies at 2.15 and the
  // control box at 1.85.
  for (const bool treated : {true, false}) {
    clear_slots(rec->output);
    const qrn_lblbuf &label = rec->input->labels[treated ? 0 : 1];
    put_text(rec->output->charslots.row_resp, sizeof rec->output->charslots.row_resp, label.text, label.len);
    r[kYVal] = k + (treated ? 0.15 : -0.15);
    walk_group(rec->work, rec->group, treated, slot, [&](const unit &u) {
      // A negative floor keeps every unit. Otherwise the status must lie above it, and the negated
      // test also drops a status that is NaN.
      if (floor >= 0 && !(u.status > floor)) return;
      r[kXVal] = u.value;
      r[kXFrq] = u.freq;
      r[kXWgt] = weight(rec->weights, u);
      row(rec->output, d);
    });
  }
}

double unit_weight(const qrn_weights *, const unit &) { return 1.0; }

// Picks the weight by how the group was processed: 1 without weights, the matched weight when the
// group is matching, and the weighted one otherwise.
double strata_weight(const qrn_weights *weights, const qrn_group *group, const unit &u) {
  if (weights->wgtcode == qrn_wgt_none) return 1.0;
  if (group->matching) return matched_weight(weights, u);
  return weighted_weight(weights, u);
}

}  // namespace

extern "C" {

void qrn_plot_box_data(const qrn_plotrecs *rec, int32_t p) {
  define(rec, kBox, plotted_at(rec->input, rec->balance, rec->vec, p), rec->group->plotprep.grp_count);
}

void qrn_plot_strata_box_data(const qrn_plotrecs *rec, int32_t p) {
  define(rec, kStrataBox, plotted_at(rec->input, rec->balance, rec->vec, p), rec->group->stratashown);
}

// Sends the rows of position p to the object that qrn_plot_box_data created and renders the graph.
// The counter k advances only for groups that are present, so the positions have no gaps: with
// just the matched group added, it lies at 2.
void qrn_plot_box_rows(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  void *d = rec->output->plots.box;
  void *graph = bind(rec->output, d, kBox.data);
  const qrn_plotprep &g = rec->group->plotprep;
  int32_t k = 0;
  group_rows(rec, d, v.slot, ++k, -1, unit_weight);
  // The floors follow the status values that also select output observations: above 0.1 for the
  // region, above 1.1 for matched units.
  if (g.grp_region) group_rows(rec, d, v.slot, ++k, 0.1, unit_weight);
  if (g.grp_weighted) group_rows(rec, d, v.slot, ++k, 0.1, weighted_weight);
  if (g.grp_matched) group_rows(rec, d, v.slot, ++k, 1.1, unit_weight);
  if (g.grp_matchwgt) group_rows(rec, d, v.slot, ++k, 1.1, matched_weight);
  finish(rec->output, d);
  render(rec->output, kBox.graph, qvstrmsg(kCat, kBox.group_label), desc_string(rec->output), graph);
}

void qrn_plot_strata_box_rows(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  void *d = rec->output->plots.stratabox;
  void *graph = bind(rec->output, d, kStrataBox.data);
  double *r = rec->output->rowslots;
  // One walk covers both arms, so treated and control rows come mixed and the label is set again
  // for each unit. Position and weight also depend on the unit here, which is why group_rows is
  // not used.
  walk_vout(rec->work, rec->group, v.slot, [&](const unit &u) {
    // Units outside the strata have no place on the axis and are skipped.
    if (!in_stratum(u.stratum)) return;
    clear_slots(rec->output);
    const bool treated = u.treat >= 0.5;
    const qrn_lblbuf &label = rec->input->labels[treated ? 0 : 1];
    put_text(rec->output->charslots.row_resp, sizeof rec->output->charslots.row_resp, label.text, label.len);
    // Strata beyond those shown are sent too; the axis shows only the first ones.
    r[kYVal] = u.stratum + (treated ? 0.15 : -0.15);
    r[kXVal] = u.value;
    r[kXFrq] = u.freq;
    r[kXWgt] = strata_weight(rec->weights, rec->group, u);
    row(rec->output, d);
  });
  finish(rec->output, d);
  render(rec->output, kStrataBox.graph, qvstrmsg(kCat, kStrataBox.group_label), desc_string(rec->output), graph);
}

}  // extern "C"

namespace {

// The graph of position p, the family's records as the context: its data object, then its rows.
void box_at(void *context, int32_t p) {
  // The context is the record passed to each_position along with this function, so both must be
  // changed together.
  const qrn_plotrecs *rec = static_cast<const qrn_plotrecs *>(context);
  qrn_plot_box_data(rec, p);
  qrn_plot_box_rows(rec, p);
}

void strata_box_at(void *context, int32_t p) {
  const qrn_plotrecs *rec = static_cast<const qrn_plotrecs *>(context);
  // The data object has to exist before its rows: the second call takes it from plots.stratabox,
  // which the first call sets.
  qrn_plot_strata_box_data(rec, p);
  qrn_plot_strata_box_rows(rec, p);
}

}  // namespace

extern "C" {

void qrn_plot_box(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                  const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group, qrn_work *work,
                  qrn_output *output) {
  open_family(output, kBox.group_name, kBox.group_label);
  output->charslots.wid_resp = resp_width(input);
  // The record lacks prep and run, which only the per-stratum plots need, but it has work, from
  // which the units are read.
  qrn_plotrecs rec{input, balance, weights, graphs, vec, group, nullptr, work, output, nullptr};
  each_position(balance, group, graphs->boxps, graphs->boxlps, graphs->boxvars, box_at, &rec);
  close_family(output);
}

int32_t qrn_plot_box_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group) {
  // Takes the same selection as qrn_plot_box passes to each_position, so a new selection option
  // has to be added in both places.
  return position_count(balance, group, graphs->boxps, graphs->boxlps, graphs->boxvars);
}

void qrn_plot_strata_box(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                         const qrn_graphs *graphs, const qrn_statvec *vec, qrn_group *group, qrn_work *work,
                         qrn_output *output, qrn_run *run) {
  open_family(output, kStrataBox.group_name, kStrataBox.group_label);
  output->charslots.wid_resp = resp_width(input);
  warn_strata_shown(group, run);
  // With prep set to the group's plotprep, define can replace the tick list by one for the strata.
  qrn_plotrecs rec{input, balance, weights, graphs, vec, group, &group->plotprep, work, output, run};
  each_position(balance, group, graphs->boxps, graphs->boxlps, graphs->boxvars, strata_box_at, &rec);
  close_family(output);
}

}  // extern "C"
