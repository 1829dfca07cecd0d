// The group reset: every per-group field and accumulator fresh before a BY group is read.
#include "analysis/groupreset.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/objmsg.h"
#include "host/missing.h"

namespace {

// A null array or a count of zero or less is a no-op, so callers can pass arrays that were not
// allocated without testing them first.
void fill(double *a, int32_t n, double value) {
  for (int32_t i = 0; i < n && a != nullptr; ++i) a[i] = value;
}

}  // namespace

extern "C" {

int32_t qrn_reset_group(const qrn_input *input, const qrn_model *model, const qrn_matchopts *match,
                        const qrn_balance *balance, const qrn_stratify *stratify, qrn_streams *streams,
                        qrn_graphs *graphs, qrn_weights *weights, qrn_statvec *statvec, qrn_group *group) {
  group->strata = stratify->nstrata;
  group->matching = match->matchgiven;
  group->stratashown = 64;
  group->groupflag = 0;
  // The copy runs from the kept state to the working one, and neither source is changed here, so
  // the next reset can start from it again.
  streams->seed = streams->randstate;
  graphs->cloudstate = graphs->cloudseed;

  // The test for n > 0 matters: a negative count cast to size_t would become a huge length for
  // memset.
  for (auto [flags, n] : {std::pair{group->assess_drop, balance->ncontdisp},
                          std::pair{group->stat_excl, statvec->veclen}, std::pair{group->num_missing, model->nnum}}) {
    if (flags != nullptr && n > 0) std::memset(flags, 0, sizeof(int32_t) * static_cast<size_t>(n));
  }

  const double missing = standard_missing();
  const int32_t v = statvec->veclen, c = balance->nclsdisp;
  qrn_sampstats &s = statvec->samp;
  for (qrn_sampblock &b : s.sample) {
    for (double *a : {b.mean_ctl, b.mean_trt, b.var_ctl, b.var_trt, b.mdiff, b.sdiff}) fill(a, v, 0.0);
    // Unlike the sums and means, this starts as missing, so an entry that is not set later does
    // not read as a true zero.
    fill(b.sd, v, missing);
    for (double *a : {b.cls_p_ctl, b.cls_p_trt, b.cls_mdiff, b.cls_sdiff}) fill(a, c, 0.0);
    for (double *a : {b.cls_sd, b.cls_var_ctl, b.cls_var_trt}) fill(a, c, missing);
  }
  fill(s.axis_lo, v, 0.0);
  fill(s.axis_hi, v, 0.0);
  // Depends on group->strata having been set from nstrata above; with no strata these arrays are
  // left untouched.
  if (group->strata != 0) {
    for (double *a : s.str_total) fill(a, stratify->nstrata, 0.0);
    // Each table is an array of row pointers, one row of nstrata values per variable; the loop
    // skips a null table and fill skips a null row.
    for (double **a : s.str_stat) {
      for (int32_t k = 0; k < v && a != nullptr; ++k) fill(a[k], stratify->nstrata, 0.0);
    }
    for (double **a : s.str_cls) {
      for (int32_t k = 0; k < c && a != nullptr; ++k) fill(a[k], stratify->nstrata, 0.0);
    }
  }
  qrn_toplist &top = weights->toplist;
  for (int32_t r = 0; r < top.top_n; ++r) {
    top.top_obs_trt[r] = top.top_obs_ctl[r] = 0.0;
    // An untouched entry holds -1, which keeps it distinct from a stored value of 0.
    top.top_val_trt[r] = top.top_val_ctl[r] = -1.0;
    // Without ID variables the ID arrays are not touched. With them, the text buffers must exist,
    // since memset, unlike fill, makes no null check.
    if (input->nid == 0) continue;
    std::memset(top.top_idtext_trt[r], ' ', static_cast<size_t>(weights->idtextlen));
    std::memset(top.top_idtext_ctl[r], ' ', static_cast<size_t>(weights->idtextlen));
    fill(top.top_idnum_trt[r], input->nid, missing);
    fill(top.top_idnum_ctl[r], input->nid, missing);
  }
  return 0;
}

}  // extern "C"
