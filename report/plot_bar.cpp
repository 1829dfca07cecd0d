// Bar charts: for each displayed CLASS covariate, the shares (or counts) of its two levels
// among treated and control units, side by side for each sample group.
#include "report/plot_bar.h"

#include <algorithm>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "state/accum.h"
#include "state/codes.h"
#include "state/inputvars.h"

namespace {

using namespace qrn_plot;

// Control bars use slots 0 and 1, treated bars slots 2 and 3. A height slot must directly follow
// its position slot, because bar writes the height to xcol + 1.
enum : int32_t { kXVal0 = 0, kYVal0 = 1, kXVal1 = 2, kYVal1 = 3, kRIndex = 4 };

// One bar group: its sample block for the shares and its treated and control totals.
struct bar_group {
  const qrn_sampblock *shares;
  double n_trt, n_ctl;
};

// Lists the sample groups to draw and returns how many there are, at most 5, which is the size the
// caller's array must have. The order gives the positions on the axis and is the same as in
// qrn_plot_box_rows, so a change to one needs the same change in the other.
int32_t bar_groups(const qrn_plotrecs *rec, bar_group *out) {
  const qrn_sampblock *b = rec->vec->samp.sample;
  const qrn_plotprep &g = rec->group->plotprep;
  int32_t n = 0;
  // All observations come first in every chart, with totals taken from the group's ftrt and fctl
  // and not from the sample block.
  out[n++] = {&b[0], static_cast<double>(rec->group->ftrt), static_cast<double>(rec->group->fctl)};
  if (g.grp_region) out[n++] = {&b[1], b[1].n_trt, b[1].n_ctl};
  // Block 3 serves both this group and the matched weighted one below. Their totals are w_trt and
  // w_ctl, where the other groups use counts.
  if (g.grp_weighted) out[n++] = {&b[3], b[3].w_trt, b[3].w_ctl};
  if (g.grp_matched) out[n++] = {&b[2], b[2].n_trt, b[2].n_ctl};
  if (g.grp_matchwgt) out[n++] = {&b[3], b[3].w_trt, b[3].w_ctl};
  return n;
}

// The response slot holds one level's text while its bars are sent.
void level(const qrn_plotrecs *rec, int32_t k, bool first) {
  const qrn_lblbuf &l = first ? rec->balance->clslabels1[k] : rec->balance->clslabels2[k];
  // The Response column is bound to this buffer, so the text has to be in place before the row is
  // sent, and the next call overwrites it.
  put_text(rec->balance->clslabels3[k].text, sizeof rec->balance->clslabels3[k].text, l.text, l.len);
}

// Sends one bar as one row. The caller picks the control or treated columns through xcol and
// clears the slots beforehand, since only that pair and RIndex are written here.
void bar(const qrn_plotrecs *rec, void *d, int32_t k, bool first, int32_t xcol, double x, double height) {
  level(rec, k, first);
  double *r = rec->output->rowslots;
  r[xcol] = x;
  r[xcol + 1] = height;
  // RIndex tells the two levels apart by number: 2 for the first level, 1 for the second.
  r[kRIndex] = first ? 2 : 1;
  row(rec->output, d);
}

// Leaves a fifth of headroom above the tallest possible bar: totals of 100 treated and 250 control
// units give an axis end of 300. The weighted totals count only when weights are in use, as they
// can exceed the plain ones.
double frequency_axis(const qrn_plotrecs *rec) {
  double top = std::max<double>(rec->group->ftrt, rec->group->fctl);
  if (rec->weights->wgtcode != qrn_wgt_none)
    top = std::max({top, rec->vec->samp.sample[3].w_trt, rec->vec->samp.sample[3].w_ctl});
  return 1.2 * top;
}

// The axis of frequency bars: the largest group total, or the largest stratum count shown.
double strata_frequency_axis(const qrn_plotrecs *rec) {
  const bool weighted = rec->weights->wgtcode != qrn_wgt_none;
  // With weights in use the second pair of stratum totals is read, the same choice strata_bar_rows
  // makes, so that axis and bars agree.
  const double *nt = rec->vec->samp.str_total[weighted ? qrn_strt_n_trt2 : qrn_strt_n_trt];
  const double *nc = rec->vec->samp.str_total[weighted ? qrn_strt_n_ctl2 : qrn_strt_n_ctl];
  double top = 0;
  for (int32_t t = 0; t < rec->group->stratashown; ++t) top = std::max({top, nt[t], nc[t]});
  return 1.2 * top;
}

// The fixed texts and names of the two bar-chart families.
struct family {
  int32_t group_name, group_label, freq_title, prop_title, ylabel;
  const char *data, *graph;
  bool strata;
};
constexpr family kBar{.group_name = txt_bar_charts,
                      .group_label = txt_bar_charts_label,
                      .freq_title = txt_frequencies_of,
                      .prop_title = txt_proportions_of,
                      .ylabel = txt_observations,
                      .data = "BarPhnt",
                      .graph = "BarChart",
                      .strata = false};
constexpr family kStrataBar{.group_name = txt_strata_bar_charts,
                            .group_label = txt_strata_bar_charts_label,
                            .freq_title = txt_strata_frequencies_of,
                            .prop_title = txt_strata_proportions_of,
                            .ylabel = txt_stratum,
                            .data = "StrataBarPhnt",
                            .graph = "StrataBarChart",
                            .strata = true};

// Creates the data object for covariate k, stores it in the output's plot slots, sets the graph's
// dynamic values and binds the columns to the row slots. It has to run before the rows are sent,
// because they go to this object.
void *define(const qrn_plotrecs *rec, const family &f, int32_t k) {
  int32_t namelen = 0;
  const qvvardesc *desc = qrn_input_desc(rec->input, rec->balance->clsdisplist[k]);
  const char *name = desc != nullptr ? desc->name : "";
  namelen = desc != nullptr ? desc->namelen : 0;
  // A variable without a label is captioned with its name, and one without a descriptor gets an
  // empty text.
  const bool labelled = desc != nullptr && desc->labellen > 0;
  const char *label = labelled ? desc->label : name;
  const int32_t labellen = labelled ? desc->labellen : namelen;
  put_text(rec->output->charslots.row_desc, sizeof rec->output->charslots.row_desc, name, namelen);
  rec->output->charslots.wid_desc = std::min(namelen, static_cast<int32_t>(sizeof rec->output->charslots.row_desc));

  void *d = create(rec->output, f.data);
  (f.strata ? rec->output->plots.stratabar : rec->output->plots.bar) = d;
  const bool freq = rec->graphs->barfreq != 0, vertical = rec->graphs->orient == 2;
  const int32_t groups = f.strata ? rec->group->stratashown : rec->group->plotprep.grp_count;
  dyn_text(d, "_ETitle", title(freq ? f.freq_title : f.prop_title, name, namelen));
  dyn_text(d, "_XLabel",
           qvstrfmt(kCat, freq ? txt_level_frequencies : txt_level_proportions, std::min(labellen, 40), label));
  dyn_flag(d, "_Vertical", vertical ? 1 : 0);
  // The end of the group axis leaves space past the last position: 3 groups give 3.2 when vertical
  // and 3.8 when horizontal.
  dyn_number(d, "_YMax", groups + (vertical ? 0.2 : 0.8));
  dyn_text(d, "_YLabel", qvstrmsg(kCat, f.ylabel));
  dyn_number(d, "_YEnd", groups);
  dyn_text(d, "_XControl", qvstr(rec->input->labels[1].text, rec->input->labels[1].len));
  dyn_text(d, "_XTreated", qvstr(rec->input->labels[0].text, rec->input->labels[0].len));
  dyn_number(d, "_XMin", 0);
  // Shares cannot exceed 1, so their axis ends at a fixed 1.09; frequencies need an end computed
  // from the totals of the chart family.
  dyn_number(d, "_XMax", !freq ? 1.09 : f.strata ? strata_frequency_axis(rec) : frequency_axis(rec));
  // Here prep points at the group's own plotprep, so the new tick list is what the next line
  // reads. The order of the two lines matters, and prep is null for the plain bar charts, which
  // keep the list they were given.
  if (f.strata) rec->prep->plot_grouplist = strata_ticks(groups);
  dyn_text(d, "_YTicks", rec->group->plotprep.plot_grouplist);
  dyn_number(d, "_YMin", 0.8);
  double *r = rec->output->rowslots;
  // The columns take the addresses of the slots, which is why bar only has to fill the slots
  // before it sends a row.
  column_num(rec->output, d, "XVal0", &r[kXVal0]);
  column_num(rec->output, d, "YVal0", &r[kYVal0]);
  column_num(rec->output, d, "XVal1", &r[kXVal1]);
  column_num(rec->output, d, "YVal1", &r[kYVal1]);
  column_text(rec->output, d, "Response", rec->balance->clslabels3[k].text, rec->balance->clslabels3[k].len);
  column_num(rec->output, d, "RIndex", &r[kRIndex]);
  end_defs(d);
  return d;
}

// A share times its total; a missing share leaves the bar missing.
double height(double p, double n) { return is_missing(p) ? standard_missing() : n * p; }

// Sends four rows per stratum: both levels of the control units left of the stratum's position,
// then both levels of the treated units right of it. Stratum 1 has its bars at 0.85 and 1.15.
void strata_bar_rows(const qrn_plotrecs *rec, void *d, int32_t k) {
  void *graph = bind(rec->output, d, kStrataBar.data);
  const bool weighted = rec->weights->wgtcode != qrn_wgt_none, freq = rec->graphs->barfreq != 0;
  const double *ntot = rec->vec->samp.str_total[weighted ? qrn_strt_n_trt2 : qrn_strt_n_trt];
  const double *ctot = rec->vec->samp.str_total[weighted ? qrn_strt_n_ctl2 : qrn_strt_n_ctl];
  const double *ptrt = rec->vec->samp.str_cls[qrn_strc_p_trt][k], *pctl = rec->vec->samp.str_cls[qrn_strc_p_ctl][k];
  for (int32_t t = 0; t < rec->group->stratashown; ++t) {
    const double x = t + 1, pc = pctl[t], pt = ptrt[t];
    // A total of 1 turns the height into the plain share, so the same calls serve proportions and
    // frequencies.
    const double nc = freq ? ctot[t] : 1, nt = freq ? ntot[t] : 1;
    clear_slots(rec->output);
    bar(rec, d, k, true, kXVal0, x - 0.15, height(pc, nc));
    // The second level gets the rest of the share: 0.3 of 50 control units gives 15 and 35. A
    // missing share is passed on as it is, so that height can recognise it.
    bar(rec, d, k, false, kXVal0, x - 0.15, height(is_missing(pc) ? pc : 1 - pc, nc));
    // Without this clearing the treated rows would repeat the control bar's position and height.
    clear_slots(rec->output);
    bar(rec, d, k, true, kXVal1, x + 0.15, height(pt, nt));
    bar(rec, d, k, false, kXVal1, x + 0.15, height(is_missing(pt) ? pt : 1 - pt, nt));
  }
  finish(rec->output, d);
  render(rec->output, kStrataBar.graph, qvstrmsg(kCat, kStrataBar.group_label), desc_string(rec->output), graph);
}

// Decides for drawing and for counting alike whether covariate k gets a chart, so the two agree. A
// null array means no charts.
bool charted(const qrn_plotrecs *rec, int32_t k) {
  return rec->group->clsbin != nullptr && rec->group->clsbin[k] && rec->graphs->barvars != nullptr &&
         rec->graphs->barvars[k];
}

}  // namespace

extern "C" {

// Sends the rows of covariate k to the object in plots.bar and renders the graph, so define must
// have run for the same k.
int32_t qrn_plot_bar_rows(const qrn_plotrecs *rec, int32_t k) {
  void *d = rec->output->plots.bar;
  void *graph = bind(rec->output, d, "BarPhnt");
  bar_group groups[5];
  const int32_t n = bar_groups(rec, groups);
  const bool freq = rec->graphs->barfreq != 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = i + 1;
    const double pc = groups[i].shares->cls_p_ctl[k], pt = groups[i].shares->cls_p_trt[k];
    const double nc = freq ? groups[i].n_ctl : 1, nt = freq ? groups[i].n_trt : 1;
    clear_slots(rec->output);
    // With barfreq set, a control share of 0.25 and a total of 80 give bars of 20 and 60;
    // otherwise they are 0.25 and 0.75.
    bar(rec, d, k, true, kXVal0, x - 0.15, nc * pc);
    bar(rec, d, k, false, kXVal0, x - 0.15, nc * (1 - pc));
    clear_slots(rec->output);
    bar(rec, d, k, true, kXVal1, x + 0.15, nt * pt);
    bar(rec, d, k, false, kXVal1, x + 0.15, nt * (1 - pt));
  }
  finish(rec->output, d);
  render(rec->output, "BarChart", qvstrmsg(kCat, txt_bar_charts_label), desc_string(rec->output), graph);
  return 0;
}

void qrn_plot_bar(const qrn_input *input, qrn_balance *balance, const qrn_weights *weights, const qrn_graphs *graphs,
                  const qrn_statvec *vec, const qrn_group *group, qrn_output *output) {
  open_family(output, kBar.group_name, kBar.group_label);
  output->charslots.wid_resp = resp_width(input);
  // The null members are prep, work and run, which the plain bar charts do not use.
  const qrn_plotrecs rec{input, balance, weights, graphs, vec, group, nullptr, nullptr, output, nullptr};
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    if (!charted(&rec, k)) continue;
    define(&rec, kBar, k);
    qrn_plot_bar_rows(&rec, k);
  }
  close_family(output);
}

int32_t qrn_plot_bar_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group) {
  // Only the members that charted reads are filled in; the rest stay null, so no other helper may
  // be given this record.
  const qrn_plotrecs rec{nullptr, balance, nullptr, graphs, nullptr, group, nullptr, nullptr, nullptr, nullptr};
  int32_t n = 0;
  for (int32_t k = 0; k < balance->nclsdisp; ++k) n += charted(&rec, k) ? 1 : 0;
  return n;
}

void qrn_plot_strata_bar(const qrn_input *input, qrn_balance *balance, const qrn_weights *weights,
                         const qrn_graphs *graphs, const qrn_statvec *vec, qrn_group *group, qrn_output *output,
                         qrn_run *run) {
  open_family(output, kStrataBar.group_name, kStrataBar.group_label);
  output->charslots.wid_resp = resp_width(input);
  warn_strata_shown(group, run);
  // Passing the group's own plotprep lets define store the stratum ticks where it then reads them.
  const qrn_plotrecs rec{input, balance, weights, graphs, vec, group, &group->plotprep, nullptr, output, run};
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    // The call to define is an argument, so the data object is complete before strata_bar_rows
    // starts.
    if (charted(&rec, k)) strata_bar_rows(&rec, define(&rec, kStrataBar, k), k);
  }
  close_family(output);
}

}  // extern "C"
