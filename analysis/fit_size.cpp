/*
 * Estimates a fit's memory from its design width and block size for the wide-design note, and
 * compares CLASS level counts with the used observations to find identifiers.
 */
#include "analysis/fit_size.h"

#include "base/messages.h"
#include "base/services.h"
#include "state/runpool.h"

namespace {

// Elements of a packed triangle of order k, 6 for k = 3; 64 bits keep the product from overflowing
// at large widths.
int64_t packed(int64_t k) { return k * (k + 1) / 2; }

bool in_model(const zdesinfo &d, int32_t cls) {
  for (int32_t e = 0; e < d.neffects; ++e) {
    for (int32_t m = 0; m < d.effects[e].nclsm; ++m) {
      if (d.effects[e].clsm[m] == cls) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

// Everything is counted in 8-byte units. Compact rows count two for each entry, its value and its
// index.
int64_t qrn_fit_bytes(int32_t D, int32_t perblock, int32_t compact) {
  const int64_t d = D;
  const int64_t cross = packed(d) + 3 * d;
  // The Hessian, the optimiser's block (k(k + 5) + k), and a block's model rows or entries.
  const int64_t fit = packed(d) + d * (d + 5) + d + 8 * d + int64_t{perblock} * d * (compact ? 2 : 1);
  return 8 * (cross > fit ? cross : fit);
}

void qrn_note_wide_design(const qrn_group *group, int32_t perblock) {
  const int32_t D = group->designwidth;
  if (D <= qrn_wide_design) return;
  // Rounds up to whole units of 2^20 bytes: one byte over 8 is shown as 9.
  const int64_t mb = (qrn_fit_bytes(D, perblock, group->designruns > 0) + (1 << 20) - 1) >> 20;
  qvmsg(kCat, msg_wide_design, D, static_cast<int32_t>(mb > INT32_MAX ? INT32_MAX : mb));
}

void qrn_warn_identifiers(const qrn_input *input, const qrn_model *model, const qrn_group *group, qrn_run *run) {
  const zdesinfo &d = model->desinfo;
  // With one observation, a variable of one level would match.
  if (group->nused < 2) return;
  for (int32_t i = 0; i < d.nclass; ++i) {
    const zclsvar &c = d.classes[i];
    if (i == input->treatindex || c.nlevels != group->nused || c.desc == nullptr || !in_model(d, i)) continue;
    qvmsg(kCat, msg_identifier_covariate, static_cast<int32_t>(c.desc->namelen), c.desc->name);
    qrn_run_warned(run);
  }
}

}  // extern "C"
