// Optimal matching with a fixed number K of controls per treated unit: the allowed pairs
// become arcs from K copies of each treated unit to the controls, and the host's assignment
// solver finds the largest matching of least total distance.
#include <cmath>
#include <cstring>

#include "analysis/match_flowhost.h"
#include "analysis/matchsets.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/flow.h"

namespace {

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

}  // namespace

extern "C" {

int32_t qrn_check_flow_sets(qrn_state *s) {
  const qrn_matchsets &m = *s->matchsets;
  const int32_t kind = s->optform;
  if (kind != qrn_opt_full && m.nsets < m.n_region) return 1;
  int64_t ntrt = 0;
  for (int32_t set = 0; set < m.nsets; ++set) {
    const int32_t nt = m.set_ntrt[set], nc = m.set_nctl[set];
    if (kind == qrn_opt_fixed && nc != s->kcontrols) return 1;
    if (kind != qrn_opt_fixed && nc > s->kmax) return 1;
    if (kind == qrn_opt_varratio && nc < s->kmin) return 1;
    if (kind == qrn_opt_full && nt > s->kmaxtreated) return 1;
    ntrt += nt;
  }
  if (ntrt != m.n_region) return 1;
  // FULL may match more controls than reach the sink (one passes its unit on to the balance
  // node), so only VARRATIO must match exactly N.
  if (kind == qrn_opt_varratio) {
    int64_t nctl = 0;
    for (int32_t set = 0; set < m.nsets; ++set) nctl += m.set_nctl[set];
    if (nctl != m.n_ctl_target) return 1;
  }
  return 0;
}

int32_t qrn_match_optimal(qrn_state *s) {
  qrn_matchsets &m = *s->matchsets;
  const int64_t K = s->kcontrols, n_t = m.n_t;
  m.total_dist = 0;
  m.nsets = 0;
  auto *trt_has = static_cast<int32_t *>(qrn_flow_get(s, 4 * (n_t > 0 ? n_t : 1)));
  auto *ctl_has = static_cast<int32_t *>(qrn_flow_get(s, 4 * int64_t{m.n_c > 0 ? m.n_c : 1}));
  qrn_pairarcs a;
  if (trt_has == nullptr || ctl_has == nullptr || !qrn_pairs_grow(s, &a)) return qrn_match_nomem;
  int32_t result = qrn_match_done;
  if (!qrn_pairs_collect(s, &a, trt_has, ctl_has, &m.n_region)) {
    result = qrn_match_nomem;
  } else if (a.n == 0 || K < 1) {
    result = qrn_match_none;
  }
  qvgarc **solution = nullptr;
  qrn_flowhost h;
  double sum = 0, objective = 0;
  if (result == qrn_match_done) {
    int64_t c_t = 0, c_c = 0;
    for (int32_t i = 0; i < m.n_t; ++i) c_t += trt_has[i];
    for (int32_t k = 0; k < m.n_c; ++k) c_c += ctl_has[k];
    const int64_t nsol = K * c_t < c_c ? K * c_t : c_c;
    solution = static_cast<qvgarc **>(qrn_flow_get(s, 8 * (nsol > 0 ? nsol : 1)));
    if (solution == nullptr) result = qrn_match_nomem;
    if (solution != nullptr) h.open(qvf_kind_assignment);
    if (solution != nullptr && h.ok()) {
      h.graph = h.gm->qvg_create(h.lib, &h.status);
      if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_attr_cost, 1);
      if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_directed, 1);
      if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_arcs, a.n);
      if (h.ok()) h.set = h.gm->qvg_arcset(h.graph, K * c_t + c_c, &h.status);
      for (int64_t r = 0; r < K && h.ok(); ++r) {
        for (int64_t j = 0; j < a.n && h.ok(); ++j) {
          qvgarc *arc = h.gm->qvg_addarc(h.set, r * n_t + a.trt[j], K * n_t + a.ctl[j], &h.status);
          if (h.ok()) h.status = h.gm->qvg_setarc(arc, h.set, qvg_attr_cost, a.cost[j]);
        }
      }
      // The arc set holds the arcs now, and the solution is read from it: the pairs go before
      // the solver needs its room.
      qrn_pairs_free(s, &a);
      h.solve(&m.flow_state, &objective);
      int64_t count = 0;
      if (h.ok()) h.status = h.fm->qvf_count(h.solver, qvf_item_solution_arcs, &count);
      if (h.ok() && count > nsol) h.status = 1;
      if (h.ok() && count > 0) h.status = h.fm->qvf_handles(h.solver, qvf_item_solution_arcs, count, solution);
      for (int64_t j = 0; j < count && h.ok(); ++j) {
        const double cost = h.gm->qvg_getarc(solution[j], h.set, qvg_attr_cost, 1.0);
        int64_t tail = 0, head = 0;
        h.status = h.gm->qvg_arcends(solution[j], &tail, &head);
        if (!h.ok()) break;
        sum += cost;
        add_pair(m, static_cast<int32_t>(tail % n_t), static_cast<int32_t>(head - K * n_t));
      }
    }
    h.close();
    if (result == qrn_match_done) {
      if (h.status == qrn_flow_nomemory) {
        result = qrn_match_nomem;
      } else if (m.nsets == 0 || !h.ok()) {
        result = qrn_match_solver;
      } else if (m.flow_state == 1 && (m.flow_state = qrn_check_flow_sets(s)) == 1) {
        result = qrn_match_solver;
      } else {
        m.total_dist = sum;
        result = qrn_match_done;
        bool short_set = m.nsets < m.n_region;
        for (int32_t set = 0; set < m.nsets && !short_set; ++set) short_set = m.set_nctl[set] < K;
        if (short_set) {
          m.some_unmatched = 1;
          result = qrn_match_short;
        }
      }
      if (result == qrn_match_nomem || result == qrn_match_solver) m.total_dist = objective;
    }
  }
  qrn_flow_give(s, solution);
  qrn_pairs_free(s, &a);
  qrn_flow_give(s, trt_has);
  qrn_flow_give(s, ctl_has);
  return result;
}

}  // extern "C"
