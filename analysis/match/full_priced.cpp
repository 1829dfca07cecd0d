// Variable-ratio and full matching on a part of the pairs: the network of full.cpp holds
// each treated unit's nearest controls and its controls in a largest matching, is solved, and
// takes in every pair whose reduced cost under the potentials is negative, until none is; the
// potentials then certify the optimum of the network of every allowed pair (docs/architecture.md,
// "Optimal matching on a part of the pairs"). A bypass from the balance node to the sink, dearer
// than every path, carries what the controls cannot bring to the sink: its flow lowers the
// number of controls to match to the most the arcs can carry. A solve that must still use the
// solver's artificial arcs once no pair prices below zero has no feasible flow.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "analysis/match/arcbudget.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/flownet.h"
#include "analysis/match/full_bound.h"
#include "analysis/match/full_stars.h"
#include "analysis/match/pricing.h"
#include "analysis/match/sets.h"
#include "analysis/match/walk.h"
#include "base/services.h"
#include "host/flow.h"
#include "host/progress.h"

namespace {

// What an arc takes while the network is built and solved: the pair arrays (16 bytes a pair),
// the arc set's graph, cost and capacity (32) and the network simplex (about 48), measured.
constexpr int64_t kBytesPerArc = 100;

// The network's node ids: treated unit i, control n_t + k, then the sink and the balance node.
struct Net {
  qrn_flowhost h;
  int64_t n_t = 0, sink = 0, balance = 0;
  int64_t arcs = 0;           // in the arc set
  uint8_t *in_set = nullptr;  // n_c: the control's own arcs are in the set
};

void arc(Net &n, int64_t tail, int64_t head, double cost, double cap, bool costed = true) {
  qrn_flowhost &h = n.h;
  if (!h.ok()) return;
  qvgarc *g = h.gm->qvg_addarc(h.set, tail, head, &h.status);
  if (h.ok() && g == nullptr) h.status = 1;
  if (h.ok() && costed) h.status = h.gm->qvg_setarc(g, h.set, qvg_attr_cost, cost);
  if (h.ok()) h.status = h.gm->qvg_setarc(g, h.set, qvg_attr_capacity, cap);
  ++n.arcs;
}

// The pairs held from `from` on, with the arcs of the controls they bring in.
void add_pairs(const qrn_matchopts *match, Net &n, const qrn_priced &p, int64_t from) {
  const qrn_pairarcs &a = p.pairs;
  const auto ctl_spill = static_cast<double>(qrn_flow_ctl_spill(match));
  for (int64_t j = from; j < a.n; ++j) {
    const int32_t k = a.ctl[j];
    if (n.in_set[k]) continue;
    n.in_set[k] = 1;
    arc(n, n.n_t + k, n.sink, 0, 1);
    if (ctl_spill > 0) arc(n, n.n_t + k, n.balance, 0, ctl_spill);
  }
  for (int64_t j = from; j < a.n; ++j) arc(n, a.trt[j], n.n_t + a.ctl[j], a.cost[j], 1);
}

// The arc set: the bypass first (arc 0), each treated unit's arc to the balance node, the pairs
// held, and the supplies.
void build(const qrn_matchopts *match, Net &n, const qrn_priced &p, int64_t N) {
  qrn_flowhost &h = n.h;
  const int64_t kmax = match->kmax;
  h.graph = h.gm->qvg_create(h.lib, &h.status);
  for (int32_t key : {qvg_attr_cost, qvg_attr_capacity, qvg_attr_supply, qvg_param_directed}) {
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, key, 1);
  }
  if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_arcs, p.pairs.n + 2 * p.c_t + 2 * p.n_cr + 1);
  if (h.ok()) h.set = h.gm->qvg_arcset(h.graph, p.c_t + p.n_cr + 2, &h.status);
  arc(n, n.balance, n.sink, 0, static_cast<double>(N), false);
  const auto trt_spill = static_cast<double>(qrn_flow_trt_spill(match));
  for (int64_t i = 0; i < p.n_t; ++i) {
    if (p.trt_has[i]) arc(n, i, n.balance, 0, trt_spill);
  }
  add_pairs(match, n, p, 0);
  auto supply = [&](int64_t id, int64_t value) {
    qvgnode *node = h.ok() ? h.gm->qvg_node(h.set, id) : nullptr;
    if (h.ok() && node == nullptr) h.status = 1;
    if (h.ok()) h.status = h.gm->qvg_setnode(node, h.set, qvg_attr_supply, static_cast<double>(value));
  };
  for (int64_t i = 0; i < p.n_t; ++i) {
    if (p.trt_has[i]) supply(i, kmax);
  }
  supply(n.sink, -N);
  supply(n.balance, N - p.c_t * kmax);
}

// The pairs priced in under the last solve's potentials; their number, or -1 after a failure.
int64_t price(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
              qrn_mahdist *mah, qrn_run *run, Net &n, qrn_priced &p) {
  qrn_flowhost &h = n.h;
  const int64_t count = n.balance + 1;
  auto *ids = static_cast<int64_t *>(qrn_flow_get(run, 8 * count));
  auto *pi = static_cast<int64_t *>(qrn_flow_get(run, 8 * count));
  int64_t result = -1;
  double scale = 1;
  if (ids != nullptr && pi != nullptr) {
    for (int64_t v = 0; v < count; ++v) ids[v] = v;
    h.status = h.fm->qvf_potentials(h.solver, count, ids, pi, &scale);
  }
  if (ids != nullptr && pi != nullptr && h.ok()) {
    // A control not held joins the network with no flow on its arcs to the sink (and the
    // balance node): the least potential that prices them at 0 or more is the largest of theirs.
    int64_t unheld = pi[n.sink];
    if (qrn_flow_ctl_spill(match) > 0) unheld = std::max(unheld, pi[n.balance]);
    int64_t *ctl_pi = pi + n.n_t;
    for (int64_t k = 0; k < p.n_c; ++k) {
      if (!n.in_set[k]) ctl_pi[k] = unheld;
    }
    result = qrn_priced_add(match, streams, group, work, mah, run, &p, pi, ctl_pi, scale);
  }
  qrn_flow_give(run, ids);
  qrn_flow_give(run, pi);
  return result;
}

// Solves the arc set: the solver's state, or -1 when the solve failed.
int32_t solve(qrn_flowhost &h) {
  int32_t state = -1;
  if (h.ok()) h.status = h.fm->qvf_solve(h.solver, h.set);
  if (h.ok()) h.status = h.fm->qvf_getint(h.solver, qvf_item_state, &state);
  return h.ok() ? state : -1;
}

// The solution: the bypass's flow, and the pairs that carry flow, by treated unit and control,
// with their own distances. False after a failure.
bool read_solution(qrn_run *run, Net &n, const qrn_priced &p, qrn_pairarcs *carried, int64_t *bypass) {
  qrn_flowhost &h = n.h;
  int64_t count = 0, flows = 0;
  if (h.ok()) h.status = h.fm->qvf_count(h.solver, qvf_item_solution_arcs, &count);
  if (h.ok()) h.status = h.fm->qvf_count(h.solver, qvf_item_flows, &flows);
  if (!h.ok()) return false;
  auto *solution = static_cast<qvgarc **>(qrn_flow_get(run, 8 * (count > 0 ? count : 1)));
  auto *flow = static_cast<double *>(qrn_flow_get(run, 8 * (flows > 0 ? flows : 1)));
  bool ok = solution != nullptr && flow != nullptr && flows > 0;
  if (ok && count > 0) ok = (h.status = h.fm->qvf_handles(h.solver, qvf_item_solution_arcs, count, solution)) == 0;
  if (ok) ok = (h.status = h.fm->qvf_reals(h.solver, qvf_item_flows, flows, flow)) == 0;
  if (ok) *bypass = std::llround(flow[0]);
  for (int64_t j = 0; j < count && ok; ++j) {
    int64_t tail = 0, head = 0;
    ok = (h.status = h.gm->qvg_arcends(solution[j], &tail, &head)) == 0;
    if (!ok || tail >= n.n_t || head < n.n_t || head >= n.sink) continue;
    const auto i = static_cast<int32_t>(tail), k = static_cast<int32_t>(head - n.n_t);
    const double d = p.grid > 0 ? qrn_priced_distance(p, i, k) : h.gm->qvg_getarc(solution[j], h.set, qvg_attr_cost, 0);
    ok = qrn_pairs_append(run, carried, i, k, d);
  }
  qrn_flow_give(run, solution);
  qrn_flow_give(run, flow);
  if (!ok && h.ok()) h.status = qrn_flow_nomemory;
  return ok;
}

}  // namespace

bool qrn_match_flow_priced(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                           qrn_mahdist *mah, qrn_run *run, int32_t *result) {
  qrn_matchsets &m = *group->matchsets;
  Net n;
  qrn_flowhost &h = n.h;
  h.open(qvf_kind_mincost);
  const bool priced = h.ok() && h.fm->qvf_option(h.solver, qvf_option_extension, 1) == 0 &&
                      h.fm->qvf_option(h.solver, qvf_option_resolve, 1) == 0;
  if (!priced) {
    h.close();
    return false;
  }
  qrn_priced p;
  p.show_progress = true;
  *result = qrn_match_done;
  n.n_t = m.n_t;
  n.sink = m.n_t + int64_t{m.n_c};
  n.balance = n.sink + 1;
  n.in_set = static_cast<uint8_t *>(qrn_flow_get(run, m.n_c > 0 ? m.n_c : 1));
  const bool opened = qrn_priced_open(group, run, &p) && n.in_set != nullptr;
  // A treated unit takes no more controls than the region has: the start's size.
  p.K = std::max<int64_t>(1, std::min<int64_t>(match->kmax, p.n_cr));
  p.scale = opened && match->stat != qrn_stat_mah ? qrn_walk_scale_open(match, group, run) : nullptr;
  qrn_flowtarget target;
  qrn_pairarcs carried;
  int32_t *parent = nullptr;
  bool met = true;
  if (!opened || (match->stat != qrn_stat_mah && p.scale == nullptr) ||
      !qrn_priced_start(match, streams, group, work, mah, run, &p)) {
    *result = qrn_match_nomem;
  } else if ((*result = qrn_flowtarget_settle(match, group->matchsets, run, &target)) != qrn_match_done) {
    m.n_ctl_target = static_cast<int32_t>(target.N);
  } else if (p.pairs.n == 0 || m.n_t == 0) {
    *result = qrn_match_none;
  } else if (!qrn_flow_demands_met(match, group, work, mah, run, &met)) {
    *result = qrn_match_nomem;
  } else if (!met) {
    // Found in one sweep rather than after the rounds that bring in every pair.
    m.n_ctl_target = static_cast<int32_t>(target.N);
    qrn_flow_too_few(group->matchsets, run, p.c_t);
    *result = qrn_match_none;
  } else {
    // The whole network: every treated unit with a pair, every control of the region, the sink
    // and the balance node; pairs as many as the nodes leave room for the bypass's cost.
    m.n_ctl_target = static_cast<int32_t>(target.N);
    m.n_paired = static_cast<int32_t>(p.c_t);
    const int64_t nodes = p.c_t + p.n_cr + 2;
    if (p.scale != nullptr) qrn_priced_to_grid(&p, nodes, nodes);
    h.status = h.fm->qvf_whole(h.solver, p.largest, nodes, nodes);
    if (h.ok()) build(match, n, p, target.N);
    int32_t state = -1;
    int64_t in_set = p.pairs.n;
    for (int32_t round = 1; h.ok(); ++round) {
      if (!qrn_network_fits(run, n.arcs, kBytesPerArc, 0)) {
        *result = qrn_match_refused;
        break;
      }
      qrn_flow_show(round, qvactivity_solving, 0, 0, n.arcs);
      state = solve(h);
      m.arcs_held = n.arcs;
      if (state != qvf_state_solved && state != qvf_state_verify && state != qvf_state_infeasible) break;
      // Every treated unit of the region is priced; the pricing adds each one to the count.
      qrn_flow_show(round, qvactivity_pricing, 0, m.n_region, n.arcs);
      const int64_t added = price(match, streams, group, work, mah, run, n, p);
      if (added < 0 && h.ok()) h.status = qrn_flow_nomemory;
      if (added <= 0) break;
      add_pairs(match, n, p, in_set);
      in_set = p.pairs.n;
    }
    int64_t bypass = 0;
    if (*result != qrn_match_done || !h.ok()) {
    } else if (state == qvf_state_infeasible) {
      qrn_flow_too_few(group->matchsets, run, p.c_t);
      *result = qrn_match_none;
    } else if (state != qvf_state_solved && state != qvf_state_verify) {
      h.status = 1;
    } else if (read_solution(run, n, p, &carried, &bypass) && qrn_pairs_sort(run, &carried)) {
      // In the order of the whole network's pairs, by treated unit and then control, made sets
      // of the allowed form and size.
      m.flow_state = state == qvf_state_solved ? 0 : 1;
      target.lower_to(run, target.N - bypass);
      parent = static_cast<int32_t *>(qrn_flow_get(run, 2 * 4 * (n.sink > 0 ? n.sink : 1)));
      if (parent == nullptr || !qrn_full_stars(match, streams, group, work, mah, run, &carried, &target)) {
        h.status = qrn_flow_nomemory;
      } else {
        m.n_ctl_target = static_cast<int32_t>(target.N);
        for (int64_t j = 0; j < carried.n; ++j) m.total_dist += carried.cost[j];
        qrn_flow_sets(group->matchsets, carried, parent);
      }
    } else if (h.ok()) {
      h.status = qrn_flow_nomemory;
    }
    if (*result == qrn_match_done) *result = qrn_flow_outcome(match, group->matchsets, h);
  }
  if (*result != qrn_match_done) m.total_dist = 0;
  h.close();
  qrn_flow_give(run, parent);
  qrn_pairs_free(run, &carried);
  qrn_flow_give(run, n.in_set);
  qrn_priced_close(run, &p);
  return true;
}
