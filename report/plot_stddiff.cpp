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
  if (s->group.strata != 0) return s->group.strataformed ? kStr : -1;
  if (s->weights.wgtcode == qrn_wgt_none) return -1;
  if (s->group.matching) return kMatchWgt;
  return s->match.matchgiven ? -1 : kRegionWgt;
}

void fill(const qrn_state *s, const markers &m, double *r) {
  r[kAll] = m.d[0];
  r[kRegion] = m.d[1];
  if (s->group.matching) r[kMatch] = m.d[2];
  const int32_t w = weighted_column(s);
  if (w >= 0) r[w] = m.d[3];
}

markers continuous(const qrn_state *s, int32_t slot) {
  markers m{};
  for (int32_t b = 0; b < qrn_nsamples; ++b) m.d[b] = s->statvec.samp.sample[b].sdiff[slot];
  return m;
}

// A CLASS covariate's markers: with ALLOBS=NO the table's values, so that plot and table
// agree; otherwise the difference of the proportions over the indicator's spread in All.
bool categorical(const qrn_state *s, int32_t k, markers *m) {
  const double sd = s->balance.stdbinvar ? s->statvec.samp.sample[0].cls_sd[k] : 1.0;
  if (is_missing(sd)) return false;
  for (int32_t b = 0; b < qrn_nsamples; ++b) {
    const qrn_sampblock &blk = s->statvec.samp.sample[b];
    m->d[b] = s->balance.allobsno ? blk.cls_sdiff[k] : (blk.cls_p_trt[k] - blk.cls_p_ctl[k]) / sd;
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
  if (s->balance.psshown > 0) entries.push_back({false, qrn_ps_slot(s)});
  if (s->balance.lpsshown) entries.push_back({false, qrn_lps_slot(s)});
  for (int32_t j = 0; j < s->balance.ncontdisp; ++j) {
    if (!(s->group.assess_drop != nullptr && s->group.assess_drop[j]))
      entries.push_back({false, s->balance.contdispindex[j]});
  }
  for (int32_t k = 0; k < s->balance.nclsdisp; ++k) {
    if (s->group.clsbin != nullptr && s->group.clsbin[k]) entries.push_back({true, k});
  }
  const int32_t n = static_cast<int32_t>(entries.size());
  const double limit = s->statvec.samp.sdiff_axis;
  const double ref = s->graphs.stddiffref;

  void *d = s->output.plots.stddiff = create(&s->output, "StdDiffPhnt");
  dyn_flag(d, "_Ps", s->balance.psshown > 0 || s->balance.lpsshown ? 1 : 0);
  dyn_flag(d, "_X", s->balance.ncontdisp > 0 ? 1 : 0);
  dyn_flag(d, "_Vertical", s->graphs.orient == 2 ? 1 : 0);
  dyn_flag(d, "_Band", ref > ztiny ? 1 : 0);
  dyn_flag(d, "_Region", s->group.plotprep.grp_region);
  dyn_flag(d, "_RegionWgt", s->group.plotprep.grp_weighted);
  if (s->group.matching) {
    dyn_flag(d, "_Match", s->group.plotprep.grp_matched);
    dyn_flag(d, "_MatchWgt", s->group.plotprep.grp_matchwgt);
  }
  // Strata-weighted markers only where strata were formed.
  dyn_flag(d, "_Strata", s->group.strata != 0 && s->group.strataformed ? 1 : 0);
  dyn_text(d, "_YTicks", s->group.plotprep.plot_namelist);
  dyn_number(d, "_YEnd", n);
  dyn_number(d, "_YIncr", n > 1 ? 1 : 0);
  dyn_number(d, "_XMin", -limit);
  dyn_number(d, "_XMax", limit);
  dyn_number(d, "_YMin", 0);
  dyn_number(d, "_YMax", n + 1);
  dyn_number(d, "_DMin", -ref);
  dyn_number(d, "_DMax", ref);
  double *r = s->output.rowslots;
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

  void *graph = bind(&s->output, d, "StdDiffPhnt");
  // Each position's row: its markers; none when a CLASS spread is missing.
  for (int32_t p = 0; p < n; ++p) {
    clear_slots(&s->output);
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
  clear_slots(&s->output);
  row(d);
  finish(&s->output, d);
  if (n >= 1) {
    void *label = qvstrmsg(kCat, 13);
    render(&s->output, "StdDiffPlot", label, label, graph);
  }
}
