// The per-stratum standardized-difference dot plot: one position per displayed entry and one
// marker per stratum, over all strata of the group (no 64-stratum cut here).
#include "report/plot_strata_stddiff.h"

#include <vector>

#include "base/services.h"
#include "host/missing.h"
#include "report/plotsend.h"
#include "state/accum.h"
#include "state/vecslots.h"

namespace {

using namespace qrn_plot;

// These are indices into the output's rowslots. The four slots sit next to each other, so
// note_column merges their columns into one 32-byte field when rows are gathered.
enum : int32_t { kXVar = 0, kMean = 1, kMean0 = 2, kStrata = 3 };

// Sends every dynamic variable and column of the data object and then closes the definitions. It
// has to run before bind, which looks at the columns noted here to decide whether rows can be
// gathered.
void define(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group,
            qrn_output *output, void *d, int32_t n) {
  const double limit = vec->samp.str_sdiff_axis, ref = graphs->stddiffref;
  dyn_flag(d, "_Ps", balance->psshown > 0 || balance->lpsshown ? 1 : 0);
  dyn_flag(d, "_X", balance->ncontdisp > 0 ? 1 : 0);
  dyn_flag(d, "_Vertical", graphs->orient == 2 ? 1 : 0);
  dyn_text(d, "_YTicks", group->plotprep.plot_namelist);
  dyn_number(d, "_YEnd", n);
  // A single position has no step between ticks: n = 1 gives an end of 1 and an increment of 0, n
  // = 5 gives 5 and 1.
  dyn_number(d, "_YIncr", n > 1 ? 1 : 0);
  dyn_number(d, "_XMin", -limit);
  dyn_number(d, "_XMax", limit);
  dyn_number(d, "_YMin", 0);
  // Positions run from 1 to n, so an axis from 0 to n + 1 leaves one unit of room at both ends.
  dyn_number(d, "_YMax", n + 1);
  dyn_number(d, "_DMin", -ref);
  dyn_number(d, "_DMax", ref);
  double *r = output->rowslots;
  column_num(output, d, "XVar", &r[kXVar]);
  column_num(output, d, "XMean", &r[kMean]);
  column_num(output, d, "XMean0", &r[kMean0]);
  column_num(output, d, "XStrata", &r[kStrata]);
  end_defs(d);
}

// The display list's positions: the score, its logit, the usable covariates, then the
// two-level CLASS covariates. A CLASS entry is negative: -(k + 1).
std::vector<int32_t> entries(const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group) {
  std::vector<int32_t> out;
  if (balance->psshown > 0) out.push_back(qrn_vec_ps_slot(vec));
  if (balance->lpsshown) out.push_back(qrn_vec_lps_slot(vec));
  for (int32_t j = 0; j < balance->ncontdisp; ++j) {
    // name_list in the plot preparation skips covariates by this same test and in this same order.
    // Change both together, or the tick names no longer stand beside their markers.
    if (!(group->assess_drop != nullptr && group->assess_drop[j])) out.push_back(balance->contdispindex[j]);
  }
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    // The added one keeps covariate 0 apart from vector slot 0: k = 0 becomes -1 and k = 2 becomes
    // -3.
    if (group->clsbin != nullptr && group->clsbin[k]) out.push_back(-(k + 1));
  }
  return out;
}

// Sends one row per stratum. The position in kXVar was set by the caller and stays in its slot for
// all of them.
void continuous_rows(const qrn_statvec *vec, const qrn_group *group, qrn_output *output, void *d, int32_t slot) {
  const double *sdiff = vec->samp.str_stat[qrn_strs_sdiff][slot];
  for (int32_t t = 0; t < group->strata; ++t) {
    output->rowslots[kMean] = sdiff[t];
    output->rowslots[kStrata] = t + 1;
    row(output, d);
  }
}

// A CLASS covariate's per-stratum difference of proportions over the indicator's spread in
// All; without that spread the position stays, with no markers.
void class_rows(const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group, qrn_output *output, void *d,
                int32_t k) {
  // Without stdbinvar the divisor is 1, so the markers show the plain difference of the
  // proportions.
  const double sd = balance->stdbinvar ? vec->samp.sample[0].cls_sd[k] : 1.0;
  if (is_missing(sd)) return;
  const double *pt = vec->samp.str_cls[qrn_strc_p_trt][k], *pc = vec->samp.str_cls[qrn_strc_p_ctl][k];
  for (int32_t t = 0; t < group->strata; ++t) {
    // Both proportions are tested before the arithmetic. A stratum lacking one still sends its
    // row, with a missing marker; 0.6 against 0.5 with a spread of 0.5 gives 0.2.
    const bool both = !is_missing(pt[t]) && !is_missing(pc[t]);
    output->rowslots[kMean] = both ? (pt[t] - pc[t]) / sd : standard_missing();
    output->rowslots[kStrata] = t + 1;
    row(output, d);
  }
}

}  // namespace

extern "C" void qrn_plot_strata_stddiff(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_statvec *vec,
                                        const qrn_group *group, qrn_output *output) {
  const std::vector<int32_t> list = entries(balance, vec, group);
  const int32_t n = static_cast<int32_t>(list.size());
  void *d = output->plots.stratastddiff = create(output, "StrataStdDiffPhnt");
  define(balance, graphs, vec, group, output, d, n);
  void *graph = bind(output, d, "StrataStdDiffPhnt");
  for (int32_t p = 0; p < n; ++p) {
    clear_slots(output);
    output->rowslots[kXVar] = p + 1;
    if (list[p] >= 0) {
      continuous_rows(vec, group, output, d, list[p]);
    } else {
      // Undoes the coding of entries: -1 gives covariate 0 and -3 gives covariate 2.
      class_rows(balance, vec, group, output, d, -list[p] - 1);
    }
  }
  // A closing row with every slot missing is sent after the positions, so the object gets a row
  // even when n is 0.
  clear_slots(output);
  row(output, d);
  finish(output, d);
  void *label = qvstrmsg(kCat, txt_strata_stddiff_plot);
  render(output, "StrataStdDiffPlot", label, label, graph);
}
