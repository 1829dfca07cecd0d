/*
 * Settles how many controls variable-ratio and full matching should use, gives the spill
 * capacities of the network, orders the pairs and numbers the resulting sets.
 * qrn_flowtarget_settle derives the target N and refuses one outside the limits; lower_to and
 * raise_to move it, each with a message and a run warning when it changes. qrn_flow_sets treats
 * every pair it is given as a link, so it must receive only the pairs that belong to the matching.
 */
#include "analysis/match/flownet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "analysis/match/sets.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/progress.h"
#include "state/runpool.h"

namespace {

// The number of controls to match, before any check.
int64_t controls_to_match(const qrn_matchopts *match, int64_t n_tr, int64_t n_c) {
  switch (match->ratiokind) {
    case qrn_ratio_kmean: return static_cast<int64_t>(std::ceil(n_tr * match->kmean));
    case qrn_ratio_pct: return static_cast<int64_t>(std::ceil(n_c * match->pctcontrol / 100.0));
    case qrn_ratio_ncontrol: return match->ncontrol;
    default: break;
  }
  // Without an explicit count the target is the midpoint of the allowed controls per treated unit.
  // For 10 treated units, kmin 1 and kmax 4 give 2.5 and N = 25; full matching with kmax 4 and
  // kmaxtreated 2 gives 2.25, so 22.5 rounds up to 23.
  const double c = match->optform == qrn_opt_varratio ? 0.5 * (match->kmax + match->kmin)
                                                      : 0.5 * (match->kmax + 1.0 / match->kmaxtreated);
  return static_cast<int64_t>(std::ceil(c * n_tr));
}

// Halves the path while climbing, so later searches are shorter; a root is its own parent.
int32_t find(int32_t *parent, int32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

}  // namespace

void qrn_flowtarget::lower_to(qrn_run *run, int64_t most) {
  if (N <= most) return;
  N = most;
  qvmsg(kCat, msg_controls_lowered, static_cast<int32_t>(std::min<int64_t>(asked, INT32_MAX)), static_cast<int32_t>(N));
  qrn_run_warned(run);
}

void qrn_flowtarget::raise_to(qrn_run *run, int64_t matched) {
  if (N >= matched) return;
  // Written before N changes, since the message shows both the old and the new number.
  qvmsg(kCat, msg_controls_raised, static_cast<int32_t>(N), static_cast<int32_t>(matched));
  N = matched;
  qrn_run_warned(run);
}

// Reads n_region and the controls' region flags, which must be filled beforehand.
int32_t qrn_flowtarget_settle(const qrn_matchopts *match, const qrn_matchsets *sets, qrn_run *run, qrn_flowtarget *t) {
  const qrn_matchsets &m = *sets;
  const bool full = match->optform == qrn_opt_full;
  const int64_t n_tr = m.n_region;
  int64_t n_cr = 0;
  for (int32_t k = 0; k < m.n_c; ++k) n_cr += m.ctl_inregion[k];
  t->N = t->asked = controls_to_match(match, n_tr, m.n_c);
  // Lowering comes before the limits, so they judge the reduced target: 50 asked with 30 controls
  // in the region is tested as 30. With 10 treated units, kmin 1 and kmax 3, a variable-ratio N
  // must lie from 10 to 30.
  t->lower_to(run, n_cr);
  int32_t refusal = 0;
  if (t->N > match->kmax * n_tr) {
    refusal = msg_controls_above_kmax;
  } else if (!full && match->kmin * n_tr > t->N) {
    refusal = msg_controls_below_kmin;
  } else if (full && m.n_t > t->N * match->kmaxtreated) {
    refusal = msg_controls_too_few_for_kmaxtreated;
  }
  if (refusal == 0) return qrn_match_done;
  qvmsg(kCat, refusal);
  qrn_run_warned(run);
  return qrn_match_none;
}

// Of the kmax units a treated unit sends, the least it must send to controls cannot spill: kmin
// for variable ratio, 1 for full. With kmax 5 and kmin 2, at most 3 spill.
int64_t qrn_flow_trt_spill(const qrn_matchopts *match) {
  return match->optform == qrn_opt_full ? match->kmax - 1 : match->kmax - match->kmin;
}

// With its one unit to the sink, a control in full matching can thus take kmaxtreated units; in
// variable ratio it takes one.
int64_t qrn_flow_ctl_spill(const qrn_matchopts *match) {
  return match->optform == qrn_opt_full ? match->kmaxtreated - 1 : 0;
}

void qrn_flow_show(int32_t round, int32_t activity, int64_t done, int64_t total, int64_t arcs) {
  const qvround r{round, activity, total > 0 ? qvunit_treated : qvunit_none, 0, done, total, arcs};
  qvprogress_round(qvphase_matching, &r);
}

void qrn_flow_too_few(const qrn_matchsets *sets, qrn_run *run, int64_t with_arcs) {
  qvmsg(kCat, msg_caliper_too_few_controls, static_cast<int32_t>(sets->n_region - with_arcs));
  qrn_run_warned(run);
}

// The order is complete before any array moves, because the comparison reads both trt and ctl.
// Pairs (2,7), (1,9), (1,3) become (1,3), (1,9), (2,7). On a memory failure they keep their old
// order.
bool qrn_pairs_sort(qrn_run *run, qrn_pairarcs *ap) {
  qrn_pairarcs &a = *ap;
  const int64_t n = a.n > 0 ? a.n : 1;
  auto *order = static_cast<int64_t *>(qrn_flow_get(run, 8 * n));
  auto *ends = order ? static_cast<int32_t *>(qrn_flow_get(run, 4 * n)) : nullptr;
  auto *cost = ends ? static_cast<double *>(qrn_flow_get(run, 8 * n)) : nullptr;
  if (cost != nullptr) {
    for (int64_t j = 0; j < a.n; ++j) order[j] = j;
    std::sort(order, order + a.n,
              [&](int64_t x, int64_t y) { return a.trt[x] != a.trt[y] ? a.trt[x] < a.trt[y] : a.ctl[x] < a.ctl[y]; });
    for (int32_t *side : {a.trt, a.ctl}) {
      for (int64_t j = 0; j < a.n; ++j) ends[j] = side[order[j]];
      std::memcpy(side, ends, size_t(a.n) * 4);
    }
    for (int64_t j = 0; j < a.n; ++j) cost[j] = a.cost[order[j]];
    std::memcpy(a.cost, cost, size_t(a.n) * 8);
  }
  qrn_flow_give(run, order);
  qrn_flow_give(run, ends);
  qrn_flow_give(run, cost);
  return cost != nullptr;
}

// Needs 2 * (n_t + n_c) entries in parent, with control k as node n_t + k in the first half. Set
// ids and counts must start at zero. Pairs (0,0), (0,1), (2,3) give set 1 with one treated unit
// and two controls, and set 2 with one of each.
void qrn_flow_sets(qrn_matchsets *sets, const qrn_pairarcs &a, int32_t *parent) {
  qrn_matchsets &m = *sets;
  const int32_t n_t = m.n_t, nodes = m.n_t + m.n_c;
  for (int32_t x = 0; x < nodes; ++x) parent[x] = x;
  for (int64_t j = 0; j < a.n; ++j) {
    const int32_t r1 = find(parent, a.trt[j]), r2 = find(parent, n_t + a.ctl[j]);
    if (r1 != r2) parent[r2] = r1;
  }
  // Ids by the first pair of each component, kept at the root's entry of the second half.
  int32_t *id_of_root = parent + nodes;
  for (int32_t x = 0; x < nodes; ++x) id_of_root[x] = 0;
  for (int64_t j = 0; j < a.n; ++j) {
    const int32_t i = a.trt[j], k = a.ctl[j], root = find(parent, i);
    if (id_of_root[root] == 0) id_of_root[root] = ++m.nsets;
    const int32_t id = id_of_root[root];
    // A unit may occur in several pairs; the zero test counts it once in its set.
    if (m.trt_setid[i] == 0) {
      m.trt_setid[i] = id;
      ++m.set_ntrt[id - 1];
    }
    if (m.ctl_setid[k] == 0) {
      m.ctl_setid[k] = id;
      ++m.set_nctl[id - 1];
    }
  }
}
