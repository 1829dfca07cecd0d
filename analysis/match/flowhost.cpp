/*
 * Sets up and tears down the pool, modules and solver of a flow problem, gathers the allowed
 * pairs, and turns a solve into a result code. A shared status links the steps: open sets it at
 * the first failure, solve skips its calls while it is nonzero, and qrn_flow_outcome reads it
 * last. The arc set must be in place between open and solve. Pair arrays come from the run's pool,
 * so close leaves them alone and qrn_pairs_free returns them.
 */
#include "analysis/match/flowhost.h"

#include <cstring>

#include "analysis/match/sets.h"
#include "host/files.h"

#include "base/bytes.h"
#include "base/globals.h"
#include "base/services.h"
#include "state/blockread.h"

extern "C" {

// Stops at the first failure, leaving the later pointers null so that close can tell what was
// made.
void qrn_flowhost::open(int32_t kind) {
  qvkernel *k = qrn_kernel;
  pool = k->pool(k, nullptr, k->parentpool, 0);
  if (pool == nullptr) {
    status = qrn_flow_nopool;
    return;
  }
  k->parentpool->current(k->parentpool, pool, 0);
  gm = static_cast<qvgmodule *>(k->load(k, u"qvgraph", static_cast<int32_t>(zwcslen(u"qvgraph")), pool));
  if (gm == nullptr) {
    status = qrn_flow_nomodule;
    return;
  }
  lib = gm->qvg_library(gm, 0, &status);
  if (!ok()) return;
  // A zero status alone is not taken as proof of a library; a null one would otherwise reach
  // qvg_attachpool.
  if (lib == nullptr) {
    status = qrn_flow_nomodule;
    return;
  }
  fm = static_cast<qvfmodule *>(k->load(k, u"qvflowsolve", static_cast<int32_t>(zwcslen(u"qvflowsolve")), pool));
  if (fm == nullptr) {
    status = qrn_flow_nomodule;
    return;
  }
  solver = fm->qvf_solver(fm, kind, 0, &status);
  if (ok() && solver == nullptr) status = qrn_flow_nomodule;
  if (ok()) status = gm->qvg_attachpool(lib, pool);
  if (ok()) status = fm->qvf_attachpool(solver, pool);
}

// The objects go before the modules whose functions free them, and the pool goes last because the
// library and solver were attached to it.
void qrn_flowhost::close() {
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

// The outputs are written only as far as the calls succeed: flow_state stays untouched when an
// earlier step failed, and objective is read only for states 0 and 1. Callers need starting values
// for both.
void qrn_flowhost::solve(int32_t *flow_state, double *objective) {
  int32_t state = -1;
  if (ok()) status = fm->qvf_option(solver, qvf_option_pivot, 2);
  if (ok()) status = fm->qvf_solve(solver, set);
  if (ok()) status = fm->qvf_getint(solver, qvf_item_state, &state);
  if (ok()) {
    *flow_state = state == qvf_state_solved ? 0 : state == qvf_state_verify ? 1 : 2;
    // Makes ok() false, which skips the objective and leads qrn_flow_outcome to qrn_match_solver.
    if (*flow_state == 2) status = 1;
  }
  if (ok()) status = fm->qvf_getreal(solver, qvf_item_objective, objective);
}

void *qrn_flow_get(qrn_run *run, int64_t bytes) {
  void *b = run->pool->alloc(run->pool, bytes, zpool_zero);
  // The message takes a 32-bit size, so larger requests are reported as INT32_MAX.
  if (b == nullptr) qvnomem(static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes));
  return b;
}

void qrn_flow_give(qrn_run *run, void *b) {
  if (b != nullptr) run->pool->free(run->pool, b, -1, 0);
}

// The allowed pairs, by treated position and control index, with their distances.

bool qrn_pairs_grow(qrn_run *run, qrn_pairarcs *ap) {
  qrn_pairarcs &a = *ap;
  const int64_t cap = a.cap == 0 ? 100 : 2 * a.cap;
  auto *trt = static_cast<int32_t *>(qrn_flow_get(run, cap * 4));
  // Each block is requested only after the one before it was obtained, so testing cost alone
  // covers all three. On failure the old arrays and cap are unchanged.
  auto *ctl = trt ? static_cast<int32_t *>(qrn_flow_get(run, cap * 4)) : nullptr;
  auto *cost = ctl ? static_cast<double *>(qrn_flow_get(run, cap * 8)) : nullptr;
  if (cost == nullptr) {
    qrn_flow_give(run, trt);
    qrn_flow_give(run, ctl);
    return false;
  }
  if (a.n > 0) {
    std::memcpy(trt, a.trt, size_t(a.n) * 4);
    std::memcpy(ctl, a.ctl, size_t(a.n) * 4);
    std::memcpy(cost, a.cost, size_t(a.n) * 8);
  }
  qrn_flow_give(run, a.trt);
  qrn_flow_give(run, a.ctl);
  qrn_flow_give(run, a.cost);
  a.trt = trt;
  a.ctl = ctl;
  a.cost = cost;
  a.cap = cap;
  return true;
}

// Pairs come out ascending by treated position, then control index. The position i counts skipped
// records too, so it stays the record's place in the file. The flags are set but not cleared here,
// so they must arrive zeroed.
bool qrn_pairs_collect(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_mahdist *mah,
                       qrn_run *run, qrn_pairarcs *ap, int32_t *trt_has, int32_t *ctl_has, int32_t *n_region) {
  qrn_pairarcs &a = *ap;
  const qrn_matchsets &m = *group->matchsets;
  void *trt = work->uf[qrn_uf_treat];
  const qrn_recview &t = work->trtview;
  qvufreset(trt, qvuf_rewind);
  *n_region = 0;
  for (int32_t i = 0; i < m.n_t; ++i) {
    qrn_read_exact(trt, t.buffer, t.length);
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    ++*n_region;
    const double p = *t.slot[qrn_trt_ps];
    int32_t first = 0, last = m.n_c - 1;
    // A unit with no control in its caliper has already been counted in n_region but keeps a zero
    // flag, which is how the two counts can differ.
    if (match->caliperon && qrn_caliper_window(match, group, p, m.ctl_ps, m.n_c, &first, &last) != 0) continue;
    for (int32_t k = first; k <= last; ++k) {
      if (!m.ctl_inregion[k]) continue;
      double d = 0;
      if (qrn_pair_distance(match, group, work, mah, k, &d) != 0) continue;
      if (a.n == a.cap && !qrn_pairs_grow(run, &a)) return false;
      a.trt[a.n] = i;
      a.ctl[a.n] = k;
      a.cost[a.n] = d;
      ++a.n;
      trt_has[i] = ctl_has[k] = 1;
    }
  }
  return true;
}

void qrn_pairs_free(qrn_run *run, qrn_pairarcs *a) {
  qrn_flow_give(run, a->trt);
  qrn_flow_give(run, a->ctl);
  qrn_flow_give(run, a->cost);
  *a = qrn_pairarcs{};
}

int32_t qrn_flow_outcome(const qrn_matchopts *match, qrn_matchsets *sets, const qrn_flowhost &h) {
  qrn_matchsets &m = *sets;
  // Tested first because running out of memory also makes ok() false and would be reported as a
  // solver failure.
  if (h.status == qrn_flow_nomemory) return qrn_match_nomem;
  if (m.nsets == 0 || !h.ok()) return qrn_match_solver;
  // Variable-ratio and full sets are checked whatever the solver's state, so that none is
  // reported that breaks the method's form or limits; fixed-ratio ones (which may leave
  // treated units short, result 103) when the solver leaves them to be verified.
  if (match->optform == qrn_opt_fixed && m.flow_state != 1) return qrn_match_done;
  const int32_t broken = qrn_check_flow_sets(match, &m);
  // A solution left to be verified ends as 0 when its sets hold, else as the check's nonzero code.
  if (m.flow_state == 1) m.flow_state = broken;
  return broken ? qrn_match_solver : qrn_match_done;
}

}  // extern "C"
