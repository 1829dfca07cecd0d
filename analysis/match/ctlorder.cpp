/*
 * Sorts the control indices so that controls with matching exact values lie together, scores
 * ascending within each stretch. qrn_ctlorder_open builds that index and a parallel copy of the
 * scores; qrn_ctlorder_window then takes the treated record held in the view, finds its stretch by
 * two binary searches and narrows it by the caliper. Sort and searches share compare_rows, so they
 * must keep using the same comparison.
 */
#include "analysis/match/ctlorder.h"

#include <algorithm>

#include "analysis/match/flowhost.h"
#include "analysis/match/sets.h"

namespace {

// EXACT= values that differ by more than this are other groups (the test of the pair distance).
constexpr double kSameClass = 0.1;

// The first column that differs by more than the tolerance decides: 1.0 against 1.05 ties and
// passes to the next column, 1.0 against 2.0 gives -1.
int compare_rows(const double *a, const double *b, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    if (a[j] < b[j] - kSameClass) return -1;
    if (a[j] > b[j] + kSameClass) return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

bool qrn_ctlorder_open(const qrn_group *group, qrn_run *run, qrn_ctlorder *o) {
  const qrn_matchsets &m = *group->matchsets;
  const int32_t n_c = m.n_c, n_e = m.n_e;
  o->n = n_c;
  o->order = static_cast<int32_t *>(qrn_flow_get(run, 4 * int64_t{n_c > 0 ? n_c : 1}));
  o->ps = static_cast<double *>(qrn_flow_get(run, 8 * int64_t{n_c > 0 ? n_c : 1}));
  // One block may be held at this point; qrn_ctlorder_close can still be called, as qrn_flow_give
  // skips a null.
  if (o->order == nullptr || o->ps == nullptr) return false;
  for (int32_t k = 0; k < n_c; ++k) o->order[k] = k;
  // The scores ascend already; a stable sort by group keeps them ascending within each.
  if (n_e > 0) {
    std::stable_sort(o->order, o->order + n_c, [&](int32_t a, int32_t b) {
      return compare_rows(m.ctl_exact + int64_t{a} * n_e, m.ctl_exact + int64_t{b} * n_e, n_e) < 0;
    });
  }
  for (int32_t j = 0; j < n_c; ++j) o->ps[j] = m.ctl_ps[o->order[j]];
  return true;
}

void qrn_ctlorder_close(qrn_run *run, qrn_ctlorder *o) {
  qrn_flow_give(run, o->order);
  qrn_flow_give(run, o->ps);
  *o = qrn_ctlorder{};
}

bool qrn_ctlorder_window(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work,
                         const qrn_ctlorder *o, int32_t *first, int32_t *last) {
  const qrn_matchsets &m = *group->matchsets;
  const int32_t n_e = m.n_e;
  int32_t g0 = 0, g1 = o->n;
  if (n_e > 0) {
    const double *t = reinterpret_cast<const double *>(work->trtview.block[qrn_trtb_exact]);
    auto row = [&](int32_t k) { return m.ctl_exact + int64_t{k} * n_e; };
    // The -1 is only a filler for the searched value: the lambda ignores it and compares each row
    // with t.
    g0 = static_cast<int32_t>(std::lower_bound(o->order, o->order + o->n, -1,
                                               [&](int32_t k, int32_t) { return compare_rows(row(k), t, n_e) < 0; }) -
                              o->order);
    g1 = static_cast<int32_t>(std::upper_bound(o->order + g0, o->order + o->n, -1,
                                               [&](int32_t, int32_t k) { return compare_rows(t, row(k), n_e) < 0; }) -
                              o->order);
  }
  if (g0 >= g1) return false;
  *first = 0;
  *last = g1 - g0 - 1;
  // The search sees only the group's slice of scores, so its positions count from g0: with g0 =
  // 40, a window of 2 to 5 becomes 42 to 45.
  if (match->caliperon &&
      qrn_caliper_window(match, group, *work->trtview.slot[qrn_trt_ps], o->ps + g0, g1 - g0, first, last) != 0) {
    return false;
  }
  *first += g0;
  *last += g0;
  return *first <= *last;
}

}  // extern "C"
