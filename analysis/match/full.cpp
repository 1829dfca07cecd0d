// Variable-ratio and full matching: a minimum-cost flow from the treated units through their
// allowed controls to a sink that takes N units, with a balance node that absorbs what a
// treated unit (or, in full matching, a control) does not pass on. The sets are the stars that
// the arcs carrying flow are made into (full_stars.h). Where the pairs are many
// (qrn_flow_whole) and the host solves again from the last basis, the network holds only a part
// of them (full_priced.cpp); otherwise, here, all of them.
#include <cmath>
#include <initializer_list>

#include "analysis/match/arcbudget.h"
#include "analysis/match/capacity.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/flownet.h"
#include "analysis/match/full_stars.h"
#include "analysis/match/sets.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/progress.h"

namespace {

// The number of controls to match (flownet.h), then lowered to the most controls the
// arcs can bring to the sink: qrn_match_done when the network can carry the target, else
// qrn_match_none after the message that says why (or qrn_match_nomem).
int32_t settle_target(const qrn_matchopts *match, const qrn_group *group, qrn_run *run, const qrn_pairarcs &a,
                      const int32_t *trt_has, const int32_t *ctl_has, qrn_flowtarget *target) {
  const qrn_matchsets &m = *group->matchsets;
  const int64_t kmax = match->kmax;
  qrn_flowtarget &t = *target;
  const int32_t settled = qrn_flowtarget_settle(match, group->matchsets, run, &t);
  if (settled != qrn_match_done) return settled;
  if (a.n == 0 || m.n_t == 0) return qrn_match_none;
  // Only the units with arcs are in the network, and the caliper may leave them too few
  // controls to share: what reaches the sink is a maximum flow, not a count of units.
  const qrn_flownet net{&a, trt_has, ctl_has, m.n_t, m.n_c, kmax, qrn_flow_trt_spill(match), qrn_flow_ctl_spill(match)};
  qrn_capacity cap;
  if (!qrn_capacity_open(run, &net, &cap)) {
    qrn_capacity_close(run, &cap);
    return qrn_match_nomem;
  }
  const int64_t most = qrn_capacity_most(&cap);
  const bool carried = qrn_capacity_carries(&cap, t.N < most ? t.N : most);
  qrn_capacity_close(run, &cap);
  if (carried) {
    t.lower_to(run, most);
    return qrn_match_done;
  }
  int64_t with_arcs = 0;
  for (int32_t i = 0; i < m.n_t; ++i) with_arcs += trt_has[i];
  qrn_flow_too_few(group->matchsets, run, with_arcs);
  return qrn_match_none;
}

// The arcs after the treated-to-control ones, all of cost 0.
struct Extra {
  int64_t *tail = nullptr, *head = nullptr;
  double *cap = nullptr;
  int64_t n = 0;
};

// The network of every allowed pair, on the host's solver as it comes; pairs is their number
// when it is known, else -1.
int32_t match_whole(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                    qrn_mahdist *mah, qrn_run *run, int64_t pairs) {
  qrn_matchsets &m = *group->matchsets;
  const bool full = match->optform == qrn_opt_full;
  auto *trt_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * int64_t{m.n_t > 0 ? m.n_t : 1}));
  auto *ctl_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * int64_t{m.n_c > 0 ? m.n_c : 1}));
  qrn_pairarcs a;
  // The network holds every allowed pair: one that cannot fit is refused before it is made.
  int64_t allowed = pairs;
  const bool counted = allowed >= 0 || qrn_count_pairs(match, group, work, run, &allowed);
  if (counted && !qrn_network_fits(run, allowed, qrn_whole_bytes_per_arc, 0)) {
    qrn_flow_give(run, trt_has);
    qrn_flow_give(run, ctl_has);
    return qrn_match_refused;
  }
  if (!counted || trt_has == nullptr || ctl_has == nullptr || !qrn_pairs_grow(run, &a) ||
      !qrn_pairs_collect(match, group, work, mah, run, &a, trt_has, ctl_has, &m.n_region)) {
    qrn_pairs_free(run, &a);
    qrn_flow_give(run, trt_has);
    qrn_flow_give(run, ctl_has);
    return qrn_match_nomem;
  }
  int64_t o = 0, c_c = 0;
  for (int32_t k = 0; k < m.n_c; ++k) c_c += ctl_has[k];
  for (int32_t i = 0; i < m.n_t; ++i) o += trt_has[i];
  m.n_paired = static_cast<int32_t>(o);
  const int64_t kmax = match->kmax;
  qrn_flowtarget target;
  int32_t result = settle_target(match, group, run, a, trt_has, ctl_has, &target);
  const int64_t N = target.N;
  m.n_ctl_target = static_cast<int32_t>(N);

  const int64_t n_t = m.n_t, sink = m.n_t + int64_t{m.n_c}, balance = sink + 1;
  Extra x;
  double *flow = nullptr;
  int32_t *parent = nullptr;
  double objective = 0;
  qrn_flowhost h;
  if (result == qrn_match_done) {
    const int64_t nx = c_c + o + (full ? c_c : 0);
    x.tail = static_cast<int64_t *>(qrn_flow_get(run, 8 * nx));
    x.head = x.tail ? static_cast<int64_t *>(qrn_flow_get(run, 8 * nx)) : nullptr;
    x.cap = x.head ? static_cast<double *>(qrn_flow_get(run, 8 * nx)) : nullptr;
    parent = static_cast<int32_t *>(qrn_flow_get(run, 2 * 4 * (n_t + m.n_c)));  // parents, then set ids
    if (x.cap == nullptr || parent == nullptr) result = qrn_match_nomem;
  }
  if (result == qrn_match_done) {
    auto add = [&](int64_t tail, int64_t head, double cap) {
      x.tail[x.n] = tail;
      x.head[x.n] = head;
      x.cap[x.n++] = cap;
    };
    for (int32_t k = 0; k < m.n_c; ++k) {
      if (ctl_has[k]) add(n_t + k, sink, 1);
    }
    for (int32_t i = 0; i < m.n_t; ++i) {
      if (trt_has[i]) add(i, balance, static_cast<double>(qrn_flow_trt_spill(match)));
    }
    for (int32_t k = 0; k < m.n_c && full; ++k) {
      if (ctl_has[k]) add(n_t + k, balance, static_cast<double>(qrn_flow_ctl_spill(match)));
    }
    h.open(qvf_kind_mincost);
    if (h.ok()) h.graph = h.gm->qvg_create(h.lib, &h.status);
    for (int32_t key : {qvg_attr_cost, qvg_attr_capacity, qvg_attr_supply, qvg_param_directed}) {
      if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, key, 1);
    }
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_arcs, a.n + x.n);
    if (h.ok()) h.set = h.gm->qvg_arcset(h.graph, o + 2, &h.status);
    auto arc = [&](int64_t tail, int64_t head, double cost, double cap) {
      qvgarc *g = h.gm->qvg_addarc(h.set, tail, head, &h.status);
      if (h.ok() && g == nullptr) h.status = 1;
      if (h.ok()) h.status = h.gm->qvg_setarc(g, h.set, qvg_attr_cost, cost);
      if (h.ok()) h.status = h.gm->qvg_setarc(g, h.set, qvg_attr_capacity, cap);
    };
    for (int64_t j = 0; j < a.n && h.ok(); ++j) arc(a.trt[j], n_t + a.ctl[j], a.cost[j], 1);
    for (int64_t j = 0; j < x.n && h.ok(); ++j) arc(x.tail[j], x.head[j], 0, x.cap[j]);
    auto supply = [&](int64_t id, double value) {
      qvgnode *node = h.gm->qvg_node(h.set, id);
      if (node == nullptr) h.status = 1;
      if (h.ok()) h.status = h.gm->qvg_setnode(node, h.set, qvg_attr_supply, value);
    };
    for (int32_t i = 0; i < m.n_t && h.ok(); ++i) {
      if (trt_has[i]) supply(i, static_cast<double>(kmax));
    }
    if (h.ok()) supply(sink, static_cast<double>(-N));
    if (h.ok()) supply(balance, static_cast<double>(N - o * kmax));
    qrn_flow_show(0, qvactivity_solving, 0, 0, a.n + x.n);
    h.solve(&m.flow_state, &objective);
    m.arcs_held = a.n + x.n;
    int64_t count = 0;
    if (h.ok()) h.status = h.fm->qvf_count(h.solver, qvf_item_flows, &count);
    if (h.ok() && count < a.n) h.status = 1;
    if (h.ok()) {
      flow = static_cast<double *>(qrn_flow_get(run, 8 * (count > 0 ? count : 1)));
      if (flow == nullptr) h.status = qrn_flow_nomemory;
    }
    if (h.ok()) h.status = h.fm->qvf_reals(h.solver, qvf_item_flows, count, flow);
    h.close();
    if (h.ok()) {
      // The pairs that carry flow, in their order, at the front of the arrays, made sets of
      // the allowed form and size.
      int64_t carried = 0;
      for (int64_t j = 0; j < a.n; ++j) {
        if (flow[j] <= 1e-6) continue;
        a.trt[carried] = a.trt[j];
        a.ctl[carried] = a.ctl[j];
        a.cost[carried++] = a.cost[j];
      }
      a.n = carried;
      if (!qrn_full_stars(match, streams, group, work, mah, run, &a, &target)) h.status = qrn_flow_nomemory;
    }
    if (h.ok()) {
      m.n_ctl_target = static_cast<int32_t>(target.N);
      objective = 0;
      for (int64_t j = 0; j < a.n; ++j) objective += a.cost[j];
      qrn_flow_sets(group->matchsets, a, parent);
    }
    result = qrn_flow_outcome(match, group->matchsets, h);
    m.total_dist = objective;
  }
  qrn_flow_give(run, flow);
  qrn_flow_give(run, parent);
  qrn_flow_give(run, x.tail);
  qrn_flow_give(run, x.head);
  qrn_flow_give(run, x.cap);
  qrn_pairs_free(run, &a);
  qrn_flow_give(run, trt_has);
  qrn_flow_give(run, ctl_has);
  return result;
}

}  // namespace

extern "C" {

int32_t qrn_match_flow(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                       qrn_mahdist *mah, qrn_run *run) {
  qrn_matchsets &m = *group->matchsets;
  m.total_dist = 0;
  m.nsets = 0;
  m.flow_state = 0;
  m.arcs_held = 0;
  // Counted once, for the choice and for the network of every pair.
  int64_t pairs = -1;
  int32_t result = qrn_match_done;
  if (!qrn_flow_whole(match, group, work, run, &pairs) &&
      qrn_match_flow_priced(match, streams, group, work, mah, run, &result)) {
    return result;
  }
  return match_whole(match, streams, group, work, mah, run, pairs);
}

}  // extern "C"
