// The per-stratum standardized-difference dot plot: one position per displayed entry and one
// marker per stratum, over all strata of the group (no 64-stratum cut here).
#include <vector>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotsend.h"
#include "report/writers.h"
#include "state/accum.h"
#include "state/scoreslots.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVar = 0, kMean = 1, kMean0 = 2, kStrata = 3 };

void define(qrn_state *s, void *d, int32_t n) {
  const double limit = s->statvec.samp.str_sdiff_axis, ref = s->graphs.stddiffref;
  dyn_flag(d, "_Ps", s->balance.psshown > 0 || s->balance.lpsshown ? 1 : 0);
  dyn_flag(d, "_X", s->balance.ncontdisp > 0 ? 1 : 0);
  dyn_flag(d, "_Vertical", s->graphs.orient == 2 ? 1 : 0);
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
  column_num(d, "XVar", &r[kXVar]);
  column_num(d, "XMean", &r[kMean]);
  column_num(d, "XMean0", &r[kMean0]);
  column_num(d, "XStrata", &r[kStrata]);
  end_defs(d);
}

// The display list's positions: the score, its logit, the usable covariates, then the
// two-level CLASS covariates. A CLASS entry is negative: -(k + 1).
std::vector<int32_t> entries(const qrn_state *s) {
  std::vector<int32_t> out;
  if (s->balance.psshown > 0) out.push_back(qrn_ps_slot(s));
  if (s->balance.lpsshown) out.push_back(qrn_lps_slot(s));
  for (int32_t j = 0; j < s->balance.ncontdisp; ++j) {
    if (!(s->group.assess_drop != nullptr && s->group.assess_drop[j])) out.push_back(s->balance.contdispindex[j]);
  }
  for (int32_t k = 0; k < s->balance.nclsdisp; ++k) {
    if (s->group.clsbin != nullptr && s->group.clsbin[k]) out.push_back(-(k + 1));
  }
  return out;
}

void continuous_rows(qrn_state *s, void *d, int32_t slot) {
  const double *sdiff = s->statvec.samp.str_stat[qrn_strs_sdiff][slot];
  for (int32_t t = 0; t < s->group.strata; ++t) {
    s->output.rowslots[kMean] = sdiff[t];
    s->output.rowslots[kStrata] = t + 1;
    row(d);
  }
}

// A CLASS covariate's per-stratum difference of proportions over the indicator's spread in
// All; without that spread the position stays, with no markers.
void class_rows(qrn_state *s, void *d, int32_t k) {
  const double sd = s->balance.stdbinvar ? s->statvec.samp.sample[0].cls_sd[k] : 1.0;
  if (is_missing(sd)) return;
  const double *pt = s->statvec.samp.str_cls[qrn_strc_p_trt][k], *pc = s->statvec.samp.str_cls[qrn_strc_p_ctl][k];
  for (int32_t t = 0; t < s->group.strata; ++t) {
    const bool both = !is_missing(pt[t]) && !is_missing(pc[t]);
    s->output.rowslots[kMean] = both ? (pt[t] - pc[t]) / sd : standard_missing();
    s->output.rowslots[kStrata] = t + 1;
    row(d);
  }
}

}  // namespace

extern "C" void qrn_plot_strata_stddiff(qrn_state *s) {
  const std::vector<int32_t> list = entries(s);
  const int32_t n = static_cast<int32_t>(list.size());
  void *d = s->output.plots.stratastddiff = create(&s->output, "StrataStdDiffPhnt");
  define(s, d, n);
  void *graph = bind(&s->output, d, "StrataStdDiffPhnt");
  for (int32_t p = 0; p < n; ++p) {
    clear_slots(&s->output);
    s->output.rowslots[kXVar] = p + 1;
    if (list[p] >= 0) {
      continuous_rows(s, d, list[p]);
    } else {
      class_rows(s, d, -list[p] - 1);
    }
  }
  clear_slots(&s->output);
  row(d);
  finish(&s->output, d);
  void *label = qvstrmsg(kCat, 23);
  render(&s->output, "StrataStdDiffPlot", label, label, graph);
}
