// Optimal matching with a fixed number K of controls per treated unit: the allowed pairs
// become arcs from K copies of each treated unit to the controls, and the host's assignment
// solver finds the largest matching of least total distance. Where the solver gives node
// potentials, it holds only a part of the pairs: each treated unit's nearest controls, then
// every pair whose reduced cost under the last solve's potentials is negative, solved again
// until none is; the potentials then certify the optimum of all the pairs
// (docs/architecture.md, "Optimal matching on a part of the pairs").
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/match/arcbudget.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/flownet.h"
#include "analysis/match/pricing.h"
#include "analysis/match/seed.h"
#include "analysis/match/sets.h"
#include "analysis/match/spread.h"
#include "analysis/match/walk.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/flow.h"
#include "host/progress.h"
#include "state/runpool.h"

namespace {

// What an arc of the assignment takes while it is built and solved: the pair arrays (16 bytes
// a pair), the arc set's graph and costs (24) and the network simplex (about 48), measured.
constexpr int64_t kBytesPerArc = 96;

// Sets from solution arcs, each joining a treated unit to a control.
void add_pair(qrn_matchsets &m, int32_t i, int32_t k) {
  if (m.trt_setid[i] != 0) {
    m.ctl_setid[k] = m.trt_setid[i];
    ++m.set_nctl[m.trt_setid[i] - 1];
  } else if (m.ctl_setid[k] != 0) {
    m.trt_setid[i] = m.ctl_setid[k];
    ++m.set_ntrt[m.ctl_setid[k] - 1];
  } else {
    m.set_ntrt[m.nsets] = m.set_nctl[m.nsets] = 1;
    m.trt_setid[i] = m.ctl_setid[k] = ++m.nsets;
  }
}

// K copies of the pairs held from `from` on, added to the arc set; start[j], where given, is the
// copy whose arc of pair j the first solve starts with a flow on (-1: none).
void add_arcs(qrn_flowhost &h, const qrn_priced &p, int64_t from, const std::vector<int32_t> &start = {}) {
  const qrn_pairarcs &a = p.pairs;
  for (int64_t r = 0; r < p.K && h.ok(); ++r) {
    for (int64_t j = from; j < a.n && h.ok(); ++j) {
      qvgarc *arc = h.gm->qvg_addarc(h.set, r * p.n_t + a.trt[j], p.K * p.n_t + a.ctl[j], &h.status);
      if (h.ok()) h.status = h.gm->qvg_setarc(arc, h.set, qvg_attr_cost, a.cost[j]);
      if (h.ok() && static_cast<size_t>(j) < start.size() && start[static_cast<size_t>(j)] == r)
        h.status = h.gm->qvg_setarc(arc, h.set, qvg_attr_startflow, 1);
    }
  }
}

// A new arc set of K copies of the pairs held.
void build(qrn_flowhost &h, const qrn_priced &p) {
  if (h.set != nullptr) h.gm->qvg_freeset(h.set);
  h.set = nullptr;
  int64_t c_c = 0;
  for (int64_t k = 0; k < p.n_c; ++k) c_c += p.ctl_has[k];
  if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_arcs, p.pairs.n);
  if (h.ok()) h.set = h.gm->qvg_arcset(h.graph, p.K * p.c_t + c_c, &h.status);
  // The start's matching: the first solve starts from its flow.
  std::vector<int32_t> start(static_cast<size_t>(p.n_start > 0 ? p.pairs.n : 0), -1);
  for (int64_t s = 0; s < p.n_start; ++s) start[static_cast<size_t>(p.start_pair[s])] = p.start_copy[s];
  add_arcs(h, p, 0, start);
}

// The pairs not held whose reduced cost under the last solve's potentials is negative, added
// to those held; their number, or -1 after a failure.
int64_t price(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
              qrn_mahdist *mah, qrn_run *run, qrn_flowhost &h, qrn_priced &p) {
  const int64_t K = p.K, n_t = p.n_t, n_c = p.n_c, count = K * n_t + n_c + 1;
  auto *ids = static_cast<int64_t *>(qrn_flow_get(run, 8 * count));
  auto *pi = static_cast<int64_t *>(qrn_flow_get(run, 8 * count));
  int64_t result = -1;
  double scale = 1;
  if (ids != nullptr && pi != nullptr) {
    for (int64_t v = 0; v + 1 < count; ++v) ids[v] = v;
    ids[count - 1] = qvf_node_sink;
    h.status = h.fm->qvf_potentials(h.solver, count, ids, pi, &scale);
  }
  if (ids != nullptr && pi != nullptr && h.ok()) {
    // A treated unit's potential: the least of its copies; a control's: its own, or the
    // sink's when the arc set does not hold it (an arc to the sink at no cost would be tight).
    int64_t *trt_pi = ids;  // reused: n_t entries
    int64_t *ctl_pi = ids + n_t;
    const int64_t sink = pi[count - 1];
    for (int64_t i = 0; i < n_t; ++i) {
      int64_t least = pi[i];
      for (int64_t r = 1; r < K; ++r) least = std::min(least, pi[r * n_t + i]);
      trt_pi[i] = least;
    }
    for (int64_t k = 0; k < n_c; ++k) {
      const int64_t v = pi[K * n_t + k];
      ctl_pi[k] = v == qvf_no_potential ? sink : v;
    }
    result = qrn_priced_add(match, streams, group, work, mah, run, &p, trt_pi, ctl_pi, scale);
  }
  qrn_flow_give(run, ids);
  qrn_flow_give(run, pi);
  return result;
}

// Every allowed pair, for a solver without potentials; false after a memory failure or the
// refusal of a network too large (result set).
bool all_pairs(const qrn_matchopts *match, qrn_group *group, qrn_work *work, qrn_mahdist *mah, qrn_run *run,
               qrn_priced &p, int32_t *result) {
  int64_t count = 0;
  if (!qrn_count_pairs(match, group, work, run, &count)) {
    *result = qrn_match_nomem;
    return false;
  }
  if (!qrn_network_fits(run, p.K * count, kBytesPerArc, 0)) {
    *result = qrn_match_refused;
    return false;
  }
  if (!qrn_pairs_collect(match, group, work, mah, run, &p.pairs, p.trt_has, p.ctl_has, &group->matchsets->n_region)) {
    *result = qrn_match_nomem;
    return false;
  }
  for (int64_t i = 0; i < p.n_t; ++i) p.c_t += p.trt_has[i];
  return true;
}

// K lowered to the controls of the region, with note 263.
int64_t settle_k(const qrn_matchopts *match, qrn_run *run, int64_t n_cr) {
  const int64_t K = match->kcontrols;
  if (K <= n_cr || n_cr < 1) return K;
  qvmsg(kCat, msg_controls_per_treated_lowered, static_cast<int32_t>(K), static_cast<int32_t>(n_cr));
  qrn_run_warned(run);
  return n_cr;
}

}  // namespace

extern "C" {

int32_t qrn_check_flow_sets(const qrn_matchopts *match, const qrn_matchsets *sets) {
  const qrn_matchsets &m = *sets;
  const int32_t kind = match->optform;
  // Variable-ratio and full matching leave a treated unit without an allowed pair unmatched.
  const int64_t n_tr = kind == qrn_opt_fixed ? m.n_region : m.n_paired;
  if (kind != qrn_opt_full && m.nsets < n_tr) return 1;
  // K as the matching lowered it to the controls of the region.
  int64_t n_cr = 0;
  for (int32_t k = 0; kind == qrn_opt_fixed && k < m.n_c; ++k) n_cr += m.ctl_inregion[k];
  const int64_t K = kind == qrn_opt_fixed && n_cr >= 1 && match->kcontrols > n_cr ? n_cr : match->kcontrols;
  int64_t ntrt = 0;
  for (int32_t set = 0; set < m.nsets; ++set) {
    const int32_t nt = m.set_ntrt[set], nc = m.set_nctl[set];
    if (kind == qrn_opt_fixed && nc != K) return 1;
    if (kind != qrn_opt_fixed && nc > match->kmax) return 1;
    if (kind == qrn_opt_varratio && nc < match->kmin) return 1;
    if (kind == qrn_opt_full && nt > match->kmaxtreated) return 1;
    // One treated unit with its controls, or (full matching) one control with its treated units.
    if (kind != qrn_opt_fixed && nt > 1 && (kind == qrn_opt_varratio || nc > 1)) return 1;
    ntrt += nt;
  }
  if (ntrt != n_tr) return 1;
  if (kind != qrn_opt_fixed) {
    int64_t nctl = 0;
    for (int32_t set = 0; set < m.nsets; ++set) nctl += m.set_nctl[set];
    if (nctl != m.n_ctl_target) return 1;
  }
  return 0;
}

int32_t qrn_match_optimal(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                          qrn_mahdist *mah, qrn_run *run) {
  qrn_matchsets &m = *group->matchsets;
  m.total_dist = 0;
  m.nsets = 0;
  m.arcs_held = 0;
  qrn_priced p;
  const bool opened = qrn_priced_open(group, run, &p);
  p.show_progress = true;
  p.K = settle_k(match, run, p.n_cr);
  m.k_used = static_cast<int32_t>(p.K);  // the messages and MatchInfo give the K matched
  const int64_t K = p.K, n_t = m.n_t;
  if (!opened) {
    qrn_priced_close(run, &p);
    return qrn_match_nomem;
  }
  int32_t result = qrn_match_done;
  qrn_flowhost h;
  h.open(qvf_kind_assignment);
  const bool priced = h.ok() && h.fm->qvf_option(h.solver, qvf_option_extension, 1) == 0 &&
                      !qrn_mah_whole(match, group, work, run, K, kBytesPerArc);
  // Where the host has it, the solves start from the last basis and can be stopped.
  const bool resolving = h.ok() && h.fm->qvf_option(h.solver, qvf_option_resolve, 1) == 0;
  // There, with one control each, a large problem starts from the greedy matching and its flow
  // (with several, the copies of a unit tie in every pair, and a start from their greedy
  // controls leaves the simplex more to do, not less).
  p.greedy_start =
      priced && resolving && match->stat != qrn_stat_mah && K == 1 && qrn_optimal_greedy_start(match, group, work, run);
  p.scale = priced ? qrn_walk_scale_open(match, group, run) : nullptr;
  if (priced && match->stat != qrn_stat_mah && p.scale == nullptr) {
    result = qrn_match_nomem;
  } else if (K < 1) {
    result = qrn_match_none;
  } else if (priced ? !qrn_priced_start(match, streams, group, work, mah, run, &p)
                    : !all_pairs(match, group, work, mah, run, p, &result)) {
    if (priced) result = qrn_match_nomem;
  } else if (p.pairs.n == 0) {
    result = qrn_match_none;
  } else if (p.scale != nullptr) {
    // The arcs' costs on the grid of the solver's cost unit.
    qrn_priced_to_grid(&p, K * p.c_t + p.n_cr, std::min(K * p.c_t, p.n_cr));
  }
  qvgarc **solution = nullptr;
  double sum = 0, objective = 0;
  if (result == qrn_match_done && h.ok()) {
    h.graph = h.gm->qvg_create(h.lib, &h.status);
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_attr_cost, 1);
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_directed, 1);
    // The whole problem, for the scale of the costs and the size of the assignment: every
    // copy of a treated unit with a pair and every control of the region.
    if (h.ok() && priced) {
      h.status = h.fm->qvf_whole(h.solver, p.largest, K * p.c_t + p.n_cr, std::min(K * p.c_t, p.n_cr));
    }
    // Each round adds the pairs priced in to the arc set, so that a solver that starts again
    // from its last basis (option 201) goes on where the last round ended.
    int64_t in_set = 0;
    for (int32_t round = priced ? 1 : 0; h.ok(); ++round) {
      if (!qrn_network_fits(run, K * p.pairs.n, kBytesPerArc, 0)) {
        result = qrn_match_refused;
        break;
      }
      if (in_set == 0)
        build(h, p);
      else
        add_arcs(h, p, in_set);
      in_set = p.pairs.n;
      m.arcs_held = K * p.pairs.n;
      qrn_flow_show(round, qvactivity_solving, 0, 0, m.arcs_held);
      h.solve(&m.flow_state, &objective);
      if (!priced || !h.ok()) break;
      // The round's count: the treated units of the region priced, of all of them.
      qrn_flow_show(round, qvactivity_pricing, 0, m.n_region, m.arcs_held);
      const int64_t added = price(match, streams, group, work, mah, run, h, p);
      if (added < 0 && h.ok()) h.status = qrn_flow_nomemory;
      if (added <= 0) break;
    }
    p.pairs.n = 0;  // the arc set holds the pairs now
    int64_t c_c = 0;
    for (int32_t k = 0; k < m.n_c; ++k) c_c += p.ctl_has[k];
    const int64_t nsol = K * p.c_t < c_c ? K * p.c_t : c_c;
    int64_t count = 0;
    if (h.ok() && result == qrn_match_done) {
      solution = static_cast<qvgarc **>(qrn_flow_get(run, 8 * (nsol > 0 ? nsol : 1)));
      if (solution == nullptr) h.status = qrn_flow_nomemory;
    }
    if (h.ok() && result == qrn_match_done) h.status = h.fm->qvf_count(h.solver, qvf_item_solution_arcs, &count);
    if (h.ok() && count > nsol) h.status = 1;
    if (h.ok() && count > 0) h.status = h.fm->qvf_handles(h.solver, qvf_item_solution_arcs, count, solution);
    // The solution's pairs, in its order, in the arrays of the pairs held: each solution arc
    // is a pair held, no two of them the same.
    if (h.ok() && count > p.pairs.cap) h.status = 1;
    for (int64_t j = 0; j < count && h.ok(); ++j) {
      const double cost = h.gm->qvg_getarc(solution[j], h.set, qvg_attr_cost, 1.0);
      int64_t tail = 0, head = 0;
      h.status = h.gm->qvg_arcends(solution[j], &tail, &head);
      if (!h.ok()) break;
      p.pairs.trt[j] = static_cast<int32_t>(tail % n_t);
      p.pairs.ctl[j] = static_cast<int32_t>(head - K * n_t);
      // The pair's own distance, not its distance on the grid.
      sum += p.grid > 0 ? qrn_priced_distance(p, p.pairs.trt[j], p.pairs.ctl[j]) : cost;
    }
    if (h.ok()) {
      qrn_spread_ties(match, group, work, K, p.pairs.trt, count);
      for (int64_t j = 0; j < count; ++j) add_pair(m, p.pairs.trt[j], p.pairs.ctl[j]);
    }
  }
  h.close();
  if (result == qrn_match_done) {
    result = qrn_flow_outcome(match, group->matchsets, h);
    if (result == qrn_match_done) {
      m.total_dist = sum;
      bool short_set = m.nsets < m.n_region;
      for (int32_t set = 0; set < m.nsets && !short_set; ++set) short_set = m.set_nctl[set] < K;
      if (short_set) {
        m.some_unmatched = 1;
        result = qrn_match_short;
      }
    }
    if (result == qrn_match_nomem || result == qrn_match_solver) m.total_dist = objective;
  }
  qrn_flow_give(run, solution);
  qrn_priced_close(run, &p);
  return result;
}

}  // extern "C"
