// Optimal matching with a fixed number K of controls per treated unit: the allowed pairs
// become arcs from K copies of each treated unit to the controls, and the host's assignment
// solver finds the largest matching of least total distance.
#include <cmath>
#include <cstring>

#include "analysis/matchsets.h"
#include "frame/globals.h"
#include "frame/objmsg.h"
#include "frame/services.h"
#include "host/files.h"
#include "host/flow.h"
#include "numeric/bytes.h"

namespace {

constexpr double kEps = 1.110223024625157e-10;
constexpr uint32_t kHostNoPool = 0x803FC003u, kHostNoModule = 0x937FC00Fu, kHostNoMemory = 0x803FC002u;

// The allowed pairs, by treated position and control index, with their distances.
struct Arcs {
  int32_t *trt = nullptr, *ctl = nullptr;
  double *cost = nullptr;
  int64_t n = 0, cap = 0;
};

void *get(qrn_state *s, int64_t bytes) {
  void *b = s->pool->alloc(s->pool, bytes, zpool_zero);
  if (b == nullptr) qvnomem(static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes));
  return b;
}

void give(qrn_state *s, void *b) {
  if (b != nullptr) s->pool->free(s->pool, b, -1, 0);
}

// Doubles the arrays, keeping their contents; false after the host's message.
bool grow(qrn_state *s, Arcs &a) {
  const int64_t cap = a.cap == 0 ? 100 : 2 * a.cap;
  auto *trt = static_cast<int32_t *>(get(s, cap * 4));
  auto *ctl = trt ? static_cast<int32_t *>(get(s, cap * 4)) : nullptr;
  auto *cost = ctl ? static_cast<double *>(get(s, cap * 8)) : nullptr;
  if (cost == nullptr) {
    give(s, trt);
    give(s, ctl);
    return false;
  }
  if (a.n > 0) {
    std::memcpy(trt, a.trt, size_t(a.n) * 4);
    std::memcpy(ctl, a.ctl, size_t(a.n) * 4);
    std::memcpy(cost, a.cost, size_t(a.n) * 8);
  }
  give(s, a.trt);
  give(s, a.ctl);
  give(s, a.cost);
  a.trt = trt;
  a.ctl = ctl;
  a.cost = cost;
  a.cap = cap;
  return true;
}

bool exact_match(const qrn_state *s, const qrn_matchsets &m, int32_t k) {
  const double *t = reinterpret_cast<const double *>(s->trtview.block[qrn_trtb_exact]);
  const double *c = m.ctl_exact + int64_t{k} * m.n_e;
  for (int32_t j = 0; j < m.n_e; ++j) {
    if (std::fabs(t[j] - c[j]) > 0.1) return false;
  }
  return true;
}

// The host objects of one solve; each is released only when it was made.
struct Host {
  zpool *pool = nullptr;
  qvgmodule *gm = nullptr;
  qvfmodule *fm = nullptr;
  qvglibrary *lib = nullptr;
  qvfsolver *solver = nullptr;
  qvggraph *graph = nullptr;
  qvgarcset *set = nullptr;
  uint32_t status = 0;

  bool ok() const { return status == 0; }
  void open(int32_t kind) {
    qvkernel *k = qrn_kernel;
    pool = k->pool(k, nullptr, k->parentpool, 0);
    if (pool == nullptr) {
      status = kHostNoPool;
      return;
    }
    k->parentpool->current(k->parentpool, pool, 0);
    gm = static_cast<qvgmodule *>(k->load(k, u"qvgraph", static_cast<int32_t>(zwcslen(u"qvgraph")), pool));
    if (gm == nullptr) {
      status = kHostNoModule;
      return;
    }
    lib = gm->qvg_library(gm, 0, &status);
    if (!ok()) return;
    if (lib == nullptr) {
      status = kHostNoModule;
      return;
    }
    fm = static_cast<qvfmodule *>(k->load(k, u"qvflowsolve", static_cast<int32_t>(zwcslen(u"qvflowsolve")), pool));
    if (fm == nullptr) {
      status = kHostNoModule;
      return;
    }
    solver = fm->qvf_solver(fm, kind, 0, &status);
    if (ok() && solver == nullptr) status = kHostNoModule;
    if (ok()) status = gm->qvg_attachpool(lib, pool);
    if (ok()) status = fm->qvf_attachpool(solver, pool);
  }
  void close() {
    if (graph != nullptr) gm->qvg_free(graph);
    if (set != nullptr) gm->qvg_freeset(set);
    if (lib != nullptr) gm->qvg_release(lib);
    if (gm != nullptr) gm->head.release(&gm->head);
    if (solver != nullptr) fm->qvf_free(solver);
    if (fm != nullptr) fm->head.release(&fm->head);
    if (pool != nullptr) {
      qrn_kernel->parentpool->current(qrn_kernel->parentpool, nullptr, 0);
      pool->destroy(pool);
    }
  }
};

// The arcs of every treated unit of the region to the region's controls it may be paired
// with; false after a memory failure.
bool collect(qrn_state *s, Arcs &a, int32_t *trt_has, int32_t *ctl_has, int32_t *n_region) {
  const qrn_matchsets &m = *s->matchsets;
  void *trt = s->uf[qrn_uf_treat];
  const qrn_recview &t = s->trtview;
  qvufreset(trt, qvuf_rewind);
  *n_region = 0;
  for (int32_t i = 0; i < m.n_t; ++i) {
    qvufread(trt, t.buffer, static_cast<int32_t>(t.length));
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    ++*n_region;
    const double p = *t.slot[qrn_trt_ps];
    int32_t first = 0, last = m.n_c - 1;
    if (s->caliperon && qrn_caliper_window(s, p, m.ctl_ps, m.n_c, &first, &last) != 0) continue;
    for (int32_t k = first; k <= last; ++k) {
      if (!m.ctl_inregion[k]) continue;
      double d = 0;
      if (qrn_pair_distance(s, k, &d) != 0) continue;
      if (a.n == a.cap && !grow(s, a)) return false;
      a.trt[a.n] = i;
      a.ctl[a.n] = k;
      a.cost[a.n] = d;
      ++a.n;
      trt_has[i] = ctl_has[k] = 1;
    }
  }
  return true;
}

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

int32_t qrn_pair_distance(qrn_state *s, int32_t k, double *dist) {
  const qrn_matchsets &m = *s->matchsets;
  if (!exact_match(s, m, k)) return 1;
  const double p = *s->trtview.slot[qrn_trt_ps], q = m.ctl_ps[k];
  const double dl = std::fabs(qrn_clamped_logit(p) - qrn_clamped_logit(q)), dp = std::fabs(p - q);
  if (s->caliperon && (s->calscale == qrn_stat_lps ? dl : dp) > s->scores.caliper_tol) return 1;
  *dist = s->stat == qrn_stat_lps ? dl : dp;
  return 0;
}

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
  return ntrt != m.n_region ? 1 : 0;
}

int32_t qrn_match_optimal(qrn_state *s) {
  qrn_matchsets &m = *s->matchsets;
  const int64_t K = s->kcontrols, n_t = m.n_t;
  m.total_dist = 0;
  m.nsets = 0;
  auto *trt_has = static_cast<int32_t *>(get(s, 4 * (n_t > 0 ? n_t : 1)));
  auto *ctl_has = static_cast<int32_t *>(get(s, 4 * int64_t{m.n_c > 0 ? m.n_c : 1}));
  Arcs a;
  if (trt_has == nullptr || ctl_has == nullptr || !grow(s, a)) return qrn_match_nomem;
  int32_t result = qrn_match_done;
  if (!collect(s, a, trt_has, ctl_has, &m.n_region)) {
    result = qrn_match_nomem;
  } else if (a.n == 0 || K < 1) {
    result = qrn_match_none;
  }
  qvgarc **solution = nullptr;
  Host h;
  double sum = 0, objective = 0;
  if (result == qrn_match_done) {
    int64_t c_t = 0, c_c = 0;
    for (int32_t i = 0; i < m.n_t; ++i) c_t += trt_has[i];
    for (int32_t k = 0; k < m.n_c; ++k) c_c += ctl_has[k];
    const int64_t nsol = K * c_t < c_c ? K * c_t : c_c;
    solution = static_cast<qvgarc **>(get(s, 8 * (nsol > 0 ? nsol : 1)));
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
      int32_t state = -1;
      if (h.ok()) h.status = h.fm->qvf_option(h.solver, qvf_option_pivot, 2);
      if (h.ok()) h.status = h.fm->qvf_solve(h.solver, h.set);
      if (h.ok()) h.status = h.fm->qvf_getint(h.solver, qvf_item_state, &state);
      if (h.ok()) {
        m.flow_state = state == qvf_state_solved ? 0 : state == qvf_state_verify ? 1 : 2;
        if (m.flow_state == 2) h.status = 1;
      }
      if (h.ok()) h.status = h.fm->qvf_getreal(h.solver, qvf_item_objective, &objective);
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
      if (h.status == kHostNoMemory) {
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
  give(s, solution);
  give(s, a.trt);
  give(s, a.ctl);
  give(s, a.cost);
  give(s, trt_has);
  give(s, ctl_has);
  return result;
}

}  // extern "C"
