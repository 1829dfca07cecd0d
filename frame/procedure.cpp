// The procedure entry: the statements decoded into the procedure state, the tables defined,
// then the BY groups of the input data set walked in a fixed order. Each group runs the
// analysis phases, whose results decide whether it goes on, then the writers inside output
// groups that qrn_main opens and closes itself, and last the output data set's writer.
#include "frame/procedure.h"

#include <cstring>

#include "analysis/phases.h"
#include "base/items.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/text.h"
#include "frame/options.h"
#include "frame/parsectl.h"
#include "frame/tables.h"
#include "host/progress.h"
#include "report/writers.h"
#include "state/state.h"

namespace {

constexpr int32_t kMainGroupName = 32, kMainGroupLabel = 33;
constexpr int32_t kStrataGroupName = 34, kStrataGroupLabel = 35;

// A catalogue text in a blank-filled field, cut to the field; its length without blanks.
int32_t field_text(int32_t number, char *field, int32_t width) {
  std::memset(field, ' ', static_cast<size_t>(width));
  const char *text = nullptr;
  int32_t length = 0;
  qvmsgtext(kCat, number, &text, &length);
  if (length > width) length = width;
  if (length > 0) std::memcpy(field, text, static_cast<size_t>(length));
  return static_cast<int32_t>(zlenblank(field, static_cast<uint64_t>(width)));
}

// Opens an output group on the manager; null when the host made none.
void *open_group(const qrn_state *state, int32_t namemsg, int32_t labelmsg) {
  if (state->output.outmgr == nullptr) return nullptr;
  char name[32], label[256];
  const int32_t namelen = field_text(namemsg, name, sizeof name);
  const int32_t labellen = field_text(labelmsg, label, sizeof label);
  qvitem items[5] = {item(qvattr_result, qvkind_handle), item(qvattr_name, qvkind_string),
                     item(qvattr_length, qvkind_int), item(qvattr_label, qvkind_string),
                     item(qvattr_grpflag, qvkind_flag)};
  items[1].value.handle = qvstr(name, namelen);
  items[2].value.i32 = namelen;
  items[3].value.handle = qvstr(label, labellen);
  const uint32_t st = objsend(state->output.outmgr, nullptr, qvsel_group, 5, items);
  if (qvst_failed(st)) chkobjrc(st);
  return items[0].value.handle;
}

void close_group(void *group) {
  if (group == nullptr) return;
  const uint32_t st = objslot(group, qvclass_release, 0, nullptr);
  if (qvst_failed(st)) chkobjrc(st);
}

bool display_condition(const qrn_state *s) {
  return s->balance.psshown > 0 || s->balance.lpsshown != 0 || s->balance.ncontdisp != 0;
}

// The phases of one group up to its tables; false when the group is abandoned.
bool analyse(qrn_state *s, int32_t *matched) {
  if (s->run.phases->read_data(s) != 0) return false;
  if (s->run.phases->levelize(s) != 0) return false;
  if (!s->model.psdata) qvprogress(qvphase_fitting, 0, 0);
  if (!s->model.psdata && s->run.phases->fit_psmodel(s) != 0) return false;
  if (s->run.phases->compute_scores(s) != 0) return false;
  if (s->run.phases->find_region(s) != 0) return false;
  // Sorted by score for matching or strata: sorted back whenever that sort ran, since the
  // strata phase may clear strata in between.
  bool sorted = false;
  if (s->group.matching != 0 || s->group.strata != 0) {
    if (s->run.phases->sort_by_ps(s) != 0) return false;
    sorted = true;
  }
  // The treated and control files keep the order the split read QRNVOUT in.
  s->group.splitbyscore = sorted ? 1 : 0;
  s->run.phases->split_groups(s);
  if (s->group.matching != 0) {
    qvprogress(qvphase_matching, 0, 0);
    bool ok = !(s->match.stat == qrn_stat_mah && s->run.phases->mah_cov(s) != 0);
    ok = ok && s->run.phases->match(s) == 0;
    qvprogress(qvphase_balance, 0, 0);
    ok = ok && s->run.phases->matched_balance(s) == 0;
    if (!ok) *matched = 0;
    // The matching arrays are freed whether or not matching succeeded.
    if (s->run.phases->match_free(s) != 0) *matched = 0;
  }
  qvprogress(qvphase_balance, 0, 0);
  if (s->group.strata != 0) {
    s->run.phases->form_strata(s);
    if (s->group.strata != 0) {
      s->run.phases->strata_stats(s);
      if (s->group.strata < s->group.stratashown) s->group.stratashown = s->group.strata;
      if (s->group.strataformed) s->run.phases->strata_std_diffs(s);
    }
  }
  s->run.phases->std_diffs(s);
  if (sorted && s->run.phases->sort_by_obs(s) != 0) return false;
  return true;
}

// The plot families a group draws, chosen once for the drawing and for the count of its graphs.
struct plot_families {
  bool stddiff, box, cdf, bar, cloud, wgtcloud;
};

plot_families main_families(const qrn_state *s) {
  const bool shown = display_condition(s);
  return {s->graphs.plotstddiff != 0, s->graphs.plotbox && shown,
          s->graphs.plotcdf && shown, s->graphs.plotbar && s->balance.nclsshown != 0,
          s->graphs.plotcloud != 0,   s->graphs.plotwgtcloud != 0};
}

plot_families strata_families(const qrn_state *s) {
  plot_families f = main_families(s);
  f.cloud = f.cloud && display_condition(s);
  f.wgtcloud = false;
  return f;
}

bool strata_group_drawn(const qrn_state *s) { return s->group.strata != 0 && s->group.strataformed; }

// The graphs the families render for the group, as each family counts them (the per-stratum
// dot plot and the weight cloud are one graph each).
int64_t graphs_of(const qrn_state *s, const plot_families &f, bool strata) {
  int64_t n = 0;
  if (f.stddiff) n += strata ? 1 : qrn_plot_stddiff_count(&s->balance, &s->statvec, &s->group);
  if (f.box) n += qrn_plot_box_count(&s->balance, &s->graphs, &s->group);
  if (f.cdf) n += qrn_plot_cdf_count(&s->balance, &s->graphs, &s->group, strata ? 1 : 0);
  if (f.bar) n += qrn_plot_bar_count(&s->balance, &s->graphs, &s->group);
  if (f.cloud) n += qrn_plot_cloud_count(&s->balance, &s->graphs, &s->group);
  if (f.wgtcloud) n += 1;
  return n;
}

// The main group's tables and plots with ASSESS; false after a failed CDF plot. Before the
// first graph the host hears how many the group's plots make, its own and its strata group's.
bool assessment(qrn_state *s) {
  if (s->balance.varinforeq) s->run.phases->table_varinfo(s);
  if (s->balance.stddiffreq) s->run.phases->table_stddiff(s);
  if (s->weights.nlargest != 0) s->run.phases->table_largestwgt(s);
  if (s->weights.nmatchmost != 0) s->run.phases->table_matchmost(s);
  s->run.phases->plot_prep(s);
  const plot_families f = main_families(s);
  int64_t graphs = graphs_of(s, f, false);
  if (strata_group_drawn(s)) graphs += graphs_of(s, strata_families(s), true);
  if (graphs > 0) qvprogress(qvphase_graphs, 0, graphs);
  if (f.stddiff) s->run.phases->plot_stddiff(s);
  if (f.box) s->run.phases->plot_box(s);
  if (f.cdf && s->run.phases->plot_cdf(s) != 0) return false;
  if (f.bar) s->run.phases->plot_bar(s);
  if (f.cloud) s->run.phases->plot_cloud(s);
  if (f.wgtcloud) s->run.phases->plot_wgtcloud(s);
  return true;
}

// The strata group's tables and plots; false after a failed CDF plot.
bool strata_assessment(qrn_state *s) {
  if (s->balance.varinforeq) s->run.phases->table_stratavarinfo(s);
  if (s->balance.stddiffreq) s->run.phases->table_stratastddiff(s);
  const plot_families f = strata_families(s);
  if (f.stddiff) s->run.phases->plot_strata_stddiff(s);
  if (f.box) s->run.phases->plot_strata_box(s);
  if (f.cdf && s->run.phases->plot_strata_cdf(s) != 0) return false;
  if (f.bar) s->run.phases->plot_strata_bar(s);
  if (f.cloud) s->run.phases->plot_strata_cloud(s);
  return true;
}

void run_group(qrn_state *s) {
  if (s->run.phases->reset_group(s) != 0) return;
  int32_t matched = s->group.matching;
  const bool assess = s->balance.assess != 0;
  if (!analyse(s, &matched)) return;

  s->run.phases->table_datainfo(s);
  if (s->mah.covidentity) s->run.phases->table_empty(s);
  s->run.phases->table_psinfo(s);
  if (s->match.matchgiven) s->run.phases->table_matchinfo(s, matched);
  if (s->group.strata != 0) s->run.phases->table_stratainfo(s);

  close_group(s->output.qrn_outgroup);  // left open by a group abandoned earlier
  s->output.qrn_outgroup = nullptr;
  void *group = open_group(s, kMainGroupName, kMainGroupLabel);
  if (!assess) {
    s->output.qrn_outgroup = group;
    if (s->weights.nlargest != 0) s->run.phases->table_largestwgt(s);
    if (s->weights.nmatchmost != 0) s->run.phases->table_matchmost(s);
    close_group(s->output.qrn_outgroup);
  } else {
    if (group != nullptr) {
      s->output.qrn_outgroup = group;
      close_group(group);
    }
    s->output.qrn_outgroup = nullptr;
    s->output.qrn_outgroup = open_group(s, kMainGroupName, kMainGroupLabel);
    // A failed CDF plot skips the rest of the group's plots and the strata group, but its
    // group is closed and its output observations are still written.
    const bool plotted = assessment(s);
    close_group(s->output.qrn_outgroup);
    if (plotted && strata_group_drawn(s)) {
      s->output.qrn_outgroup = nullptr;
      s->output.qrn_outgroup = open_group(s, kStrataGroupName, kStrataGroupLabel);
      strata_assessment(s);
      close_group(s->output.qrn_outgroup);
    }
  }
  s->output.qrn_outgroup = nullptr;
  if (s->input.outds != nullptr) s->run.phases->write_outdata(s, matched, s->group.strata);
}

}  // namespace

extern "C" void qrn_main(void) {
  qrn_state state;
  zparseinit();
  qvlogmode(nullptr, 2);
  qrn_parse_options(&state);
  state.run.phases = qrn_phases;
  qrn_define_tables(&state);
  while (qvnextby(state.input.inds) > 0) run_group(&state);
  qvfail(state.run.status, 0);
}
