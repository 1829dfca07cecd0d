// Mean and standardized differences of every assessed variable and two-level CLASS indicator
// in the samples of a BY group, and the axis limit of the std-diff plot.
#include "analysis/stddiff.h"

#include <cmath>

#include "analysis/assessed.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "state/codes.h"

namespace {

enum Sample { kAll = 0, kRegion = 1, kMatched = 2, kWeighted = 3 };

// Limit of an axis that shows every |difference| up to g, in steps of one half.
double axis_limit(double g) { return std::fmax(0.5, std::ceil(2.4 * g) * 0.5); }

bool sample_present(const qrn_weights *weights, const qrn_group *group, int32_t k) {
  if (k == kMatched) return group->matching != 0;
  if (k == kWeighted) return weights->wgtcode != qrn_wgt_none || (group->strata != 0 && group->strataformed);
  return true;
}

void value_diff(const qrn_balance *balance, qrn_statvec *statvec, int32_t k, int32_t j, double *g) {
  const qrn_sampblock &all = statvec->samp.sample[kAll];
  const qrn_sampblock &b = statvec->samp.sample[k];  // its arrays are written
  const double missing = standard_missing();
  b.mdiff[j] = b.sdiff[j] = missing;
  if (is_missing(b.mean_trt[j]) || is_missing(b.mean_ctl[j])) return;
  double d = b.mean_trt[j] - b.mean_ctl[j];
  const double u = balance->allobsno ? b.sd[j] : all.sd[j];
  if (!is_missing(u)) {
    if (1e-5 * u >= std::fabs(d)) d = 0.0;  // a difference lost in rounding
    if (u > ztiny) {
      b.sdiff[j] = d / u;
      *g = std::fmax(*g, std::fabs(b.sdiff[j]));
    }
  }
  b.mdiff[j] = d;
}

void indicator_diff(const qrn_balance *balance, qrn_statvec *statvec, int32_t k, int32_t c, double *g) {
  const qrn_sampblock &all = statvec->samp.sample[kAll];
  const qrn_sampblock &b = statvec->samp.sample[k];  // its arrays are written
  const double missing = standard_missing();
  b.cls_mdiff[c] = b.cls_sdiff[c] = missing;
  if (is_missing(b.cls_p_trt[c]) || is_missing(b.cls_p_ctl[c])) return;
  double d = b.cls_p_trt[c] - b.cls_p_ctl[c];
  if (std::fabs(d) <= 1e-5) d = 0.0;
  b.cls_mdiff[c] = d;
  if (!balance->stdbinvar) {
    b.cls_sdiff[c] = d;
  } else {
    const double u = balance->allobsno ? b.cls_sd[c] : all.cls_sd[c];
    const double floor = k == kAll || k == kRegion ? ztinyshare : ztiny;
    if (is_missing(u) || u <= floor) return;
    b.cls_sdiff[c] = d / u;
  }
  *g = std::fmax(*g, std::fabs(b.cls_sdiff[c]));
}

}  // namespace

extern "C" void qrn_std_diffs(const qrn_balance *balance, const qrn_weights *weights, const qrn_group *group,
                              qrn_statvec *statvec) {
  double g = 0.0;
  for (int32_t k = kAll; k <= kWeighted; ++k) {
    if (!sample_present(weights, group, k)) continue;
    qrn_each_assessed(balance, statvec, group, [&](int32_t j) { value_diff(balance, statvec, k, j, &g); });
    for (int32_t c = 0; c < balance->nclsdisp && group->clsbin != nullptr; ++c) {
      if (group->clsbin[c]) indicator_diff(balance, statvec, k, c, &g);
    }
  }
  statvec->samp.sdiff_axis = axis_limit(g);
}
