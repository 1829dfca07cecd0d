// The standardized-difference dot plot: one position per displayed entry (score, logit,
// usable covariates, two-level CLASS covariates) with a marker per sample.
#include "report/plot_stddiff.h"

#include <vector>

#include "base/services.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "report/plotsend.h"
#include "state/codes.h"
#include "state/vecslots.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVar = 0, kAll = 1, kRegion = 2, kRegionWgt = 3, kMatch = 4, kMatchWgt = 5, kStr = 6 };

// One position's markers, from a difference per sample block (All, Region, Matched, Weighted).
struct markers {
  double d[qrn_nsamples];
};

// The column of the weighted difference: strata-weighted, matched-weighted, weighted or none.
int32_t weighted_column(const qrn_matchopts *match, const qrn_weights *weights, const qrn_group *group) {
  if (group->strata != 0) return group->strataformed ? kStr : -1;
  if (weights->wgtcode == qrn_wgt_none) return -1;
  if (group->matching) return kMatchWgt;
  return match->matchgiven ? -1 : kRegionWgt;
}

// A row's markers; the weighted one in its column w, none when w is negative.
void fill(const qrn_group *group, int32_t w, const markers &m, double *r) {
  r[kAll] = m.d[0];
  r[kRegion] = m.d[1];
  if (group->matching) r[kMatch] = m.d[2];
  if (w >= 0) r[w] = m.d[3];
}

markers continuous(const qrn_statvec *vec, int32_t slot) {
  markers m{};
  for (int32_t b = 0; b < qrn_nsamples; ++b) m.d[b] = vec->samp.sample[b].sdiff[slot];
  return m;
}

// A CLASS covariate's markers: with ALLOBS=NO the table's values, so that plot and table
// agree; otherwise the difference of the proportions over the indicator's spread in All.
bool categorical(const qrn_balance *balance, const qrn_statvec *vec, int32_t k, markers *m) {
  const double sd = balance->stdbinvar ? vec->samp.sample[0].cls_sd[k] : 1.0;
  if (is_missing(sd)) return false;
  for (int32_t b = 0; b < qrn_nsamples; ++b) {
    const qrn_sampblock &blk = vec->samp.sample[b];
    m->d[b] = balance->allobsno ? blk.cls_sdiff[k] : (blk.cls_p_trt[k] - blk.cls_p_ctl[k]) / sd;
  }
  return true;
}

struct entry {
  bool cls;
  int32_t index;
};

// The positions, in order: score, logit, the covariates usable in the group, then the
// two-level CLASS covariates.
std::vector<entry> entries_of(const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group) {
  std::vector<entry> entries;
  if (balance->psshown > 0) entries.push_back({false, qrn_vec_ps_slot(vec)});
  if (balance->lpsshown) entries.push_back({false, qrn_vec_lps_slot(vec)});
  for (int32_t j = 0; j < balance->ncontdisp; ++j) {
    if (!(group->assess_drop != nullptr && group->assess_drop[j]))
      entries.push_back({false, balance->contdispindex[j]});
  }
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    if (group->clsbin != nullptr && group->clsbin[k]) entries.push_back({true, k});
  }
  return entries;
}

}  // namespace

extern "C" void qrn_plot_stddiff(const qrn_matchopts *match, const qrn_balance *balance, const qrn_weights *weights,
                                 const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group,
                                 qrn_output *output) {
  // Positions first: their count is sent before the rows.
  const std::vector<entry> entries = entries_of(balance, vec, group);
  const int32_t n = static_cast<int32_t>(entries.size());
  const double limit = vec->samp.sdiff_axis;
  const double ref = graphs->stddiffref;
  const int32_t weighted = weighted_column(match, weights, group);

  void *d = output->plots.stddiff = create(output, "StdDiffPhnt");
  dyn_flag(d, "_Ps", balance->psshown > 0 || balance->lpsshown ? 1 : 0);
  dyn_flag(d, "_X", balance->ncontdisp > 0 ? 1 : 0);
  dyn_flag(d, "_Vertical", graphs->orient == 2 ? 1 : 0);
  dyn_flag(d, "_Band", ref > ztiny ? 1 : 0);
  dyn_flag(d, "_Region", group->plotprep.grp_region);
  dyn_flag(d, "_RegionWgt", group->plotprep.grp_weighted);
  if (group->matching) {
    dyn_flag(d, "_Match", group->plotprep.grp_matched);
    dyn_flag(d, "_MatchWgt", group->plotprep.grp_matchwgt);
  }
  // Strata-weighted markers only where strata were formed.
  dyn_flag(d, "_Strata", group->strata != 0 && group->strataformed ? 1 : 0);
  dyn_text(d, "_YTicks", group->plotprep.plot_namelist);
  dyn_number(d, "_YEnd", n);
  dyn_number(d, "_YIncr", n > 1 ? 1 : 0);
  dyn_number(d, "_XMin", -limit);
  dyn_number(d, "_XMax", limit);
  dyn_number(d, "_YMin", 0);
  dyn_number(d, "_YMax", n + 1);
  dyn_number(d, "_DMin", -ref);
  dyn_number(d, "_DMax", ref);
  double *r = output->rowslots;
  for (const auto &[name, slot] : {std::pair{"XVar", kXVar},
                                   {"XAllObsMean", kAll},
                                   {"XRegionMean", kRegion},
                                   {"XRegionWgtMean", kRegionWgt},
                                   {"XMatchMean", kMatch},
                                   {"XMatchWgtMean", kMatchWgt},
                                   {"XStrMean", kStr}}) {
    column_num(output, d, name, &r[slot]);
  }
  end_defs(d);

  void *graph = bind(output, d, "StdDiffPhnt");
  // Each position's row: its markers; none when a CLASS spread is missing.
  for (int32_t p = 0; p < n; ++p) {
    clear_slots(output);
    r[kXVar] = p + 1;
    markers m{};
    if (!entries[p].cls) {
      m = continuous(vec, entries[p].index);
    } else if (!categorical(balance, vec, entries[p].index, &m)) {
      continue;
    }
    fill(group, weighted, m, r);
    row(output, d);
  }
  clear_slots(output);
  row(output, d);
  finish(output, d);
  if (n >= 1) {
    void *label = qvstrmsg(kCat, txt_stddiff_plot);
    render(output, "StdDiffPlot", label, label, graph);
  }
}

extern "C" int32_t qrn_plot_stddiff_count(const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group) {
  return entries_of(balance, vec, group).empty() ? 0 : 1;
}
