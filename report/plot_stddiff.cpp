// The standardized-difference dot plot: one position per displayed entry (score, logit,
// usable covariates, two-level CLASS covariates) with a marker per sample.
#include <vector>

#include "base/services.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "report/plotsend.h"
#include "report/writers.h"
#include "state/scoreslots.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVar = 0, kAll = 1, kRegion = 2, kRegionWgt = 3, kMatch = 4, kMatchWgt = 5, kStr = 6 };

// One position's markers, from a difference per sample block (All, Region, Matched, Weighted).
struct markers {
  double d[qrn_nsamples];
};

// The column of the weighted difference: strata-weighted, matched-weighted, weighted or none.
int32_t weighted_column(const qrn_state *s) {
  if (s->strata != 0) return s->strataformed ? kStr : -1;
  if (s->wgtcode == qrn_wgt_none) return -1;
  if (s->matching) return kMatchWgt;
  return s->matchgiven ? -1 : kRegionWgt;
}

void fill(const qrn_state *s, const markers &m, double *r) {
  r[kAll] = m.d[0];
  r[kRegion] = m.d[1];
  if (s->matching) r[kMatch] = m.d[2];
  const int32_t w = weighted_column(s);
  if (w >= 0) r[w] = m.d[3];
}

markers continuous(const qrn_state *s, int32_t slot) {
  markers m{};
  for (int32_t b = 0; b < qrn_nsamples; ++b) m.d[b] = s->samp.sample[b].sdiff[slot];
  return m;
}

// A CLASS covariate's markers: with ALLOBS=NO the table's values, so that plot and table
// agree; otherwise the difference of the proportions over the indicator's spread in All.
bool categorical(const qrn_state *s, int32_t k, markers *m) {
  const double sd = s->stdbinvar ? s->samp.sample[0].cls_sd[k] : 1.0;
  if (is_missing(sd)) return false;
  for (int32_t b = 0; b < qrn_nsamples; ++b) {
    const qrn_sampblock &blk = s->samp.sample[b];
    m->d[b] = s->allobsno ? blk.cls_sdiff[k] : (blk.cls_p_trt[k] - blk.cls_p_ctl[k]) / sd;
  }
  return true;
}

}  // namespace

extern "C" void qrn_plot_stddiff(qrn_state *s) {
  // Positions first: their count is sent before the rows.
  struct entry {
    bool cls;
    int32_t index;
  };
  std::vector<entry> entries;
  if (s->psshown > 0) entries.push_back({false, qrn_ps_slot(s)});
  if (s->lpsshown) entries.push_back({false, qrn_lps_slot(s)});
  for (int32_t j = 0; j < s->ncontdisp; ++j) {
    if (!(s->assess_drop != nullptr && s->assess_drop[j])) entries.push_back({false, s->contdispindex[j]});
  }
  for (int32_t k = 0; k < s->nclsdisp; ++k) {
    if (s->clsbin != nullptr && s->clsbin[k]) entries.push_back({true, k});
  }
  const int32_t n = static_cast<int32_t>(entries.size());
  const double limit = s->samp.sdiff_axis;
  const double ref = s->stddiffref;

  void *d = s->plots.stddiff = create(s, "StdDiffPhnt");
  dyn_flag(d, "_Ps", s->psshown > 0 || s->lpsshown ? 1 : 0);
  dyn_flag(d, "_X", s->ncontdisp > 0 ? 1 : 0);
  dyn_flag(d, "_Vertical", s->orient == 2 ? 1 : 0);
  dyn_flag(d, "_Band", ref > ztiny ? 1 : 0);
  dyn_flag(d, "_Region", s->plotprep.grp_region);
  dyn_flag(d, "_RegionWgt", s->plotprep.grp_weighted);
  if (s->matching) {
    dyn_flag(d, "_Match", s->plotprep.grp_matched);
    dyn_flag(d, "_MatchWgt", s->plotprep.grp_matchwgt);
  }
  // Strata-weighted markers only where strata were formed.
  dyn_flag(d, "_Strata", s->strata != 0 && s->strataformed ? 1 : 0);
  dyn_text(d, "_YTicks", s->plotprep.plot_namelist);
  dyn_number(d, "_YEnd", n);
  dyn_number(d, "_YIncr", n > 1 ? 1 : 0);
  dyn_number(d, "_XMin", -limit);
  dyn_number(d, "_XMax", limit);
  dyn_number(d, "_YMin", 0);
  dyn_number(d, "_YMax", n + 1);
  dyn_number(d, "_DMin", -ref);
  dyn_number(d, "_DMax", ref);
  double *r = s->rowslots;
  for (const auto &[name, slot] : {std::pair{"XVar", kXVar},
                                   {"XAllObsMean", kAll},
                                   {"XRegionMean", kRegion},
                                   {"XRegionWgtMean", kRegionWgt},
                                   {"XMatchMean", kMatch},
                                   {"XMatchWgtMean", kMatchWgt},
                                   {"XStrMean", kStr}}) {
    column_num(d, name, &r[slot]);
  }
  end_defs(d);

  void *graph = bind(s, d, "StdDiffPhnt");
  // Each position's row: its markers; none when a CLASS spread is missing.
  for (int32_t p = 0; p < n; ++p) {
    clear_slots(s);
    r[kXVar] = p + 1;
    markers m{};
    if (!entries[p].cls) {
      m = continuous(s, entries[p].index);
    } else if (!categorical(s, entries[p].index, &m)) {
      continue;
    }
    fill(s, m, r);
    row(d);
  }
  clear_slots(s);
  row(d);
  finish(s, d);
  if (n >= 1) {
    void *label = qvstrmsg(kCat, 13);
    render(s, "StdDiffPlot", label, label, graph);
  }
}
