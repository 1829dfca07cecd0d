/*
 * Sets up one graph, arc set and solver for a test, feeds them arcs and supplies, and reads the
 * answer back. The constructor acquires everything in dependency order, and the destructor hands
 * it back even after a partial setup. In between, build fills the arc set, solve runs the solver
 * over it, and the readers query the solver, so they need a solve first. Failed module calls
 * surface as test expectations or return values.
 */
#include "tests/zuv/flow/flow_client.h"

#include <gtest/gtest.h>

#include "host/hostrec.h"

namespace zuv::test {

// Each early return leaves set null, so ready() is false and the destructor frees only what was
// obtained.
FlowClient::FlowClient(int32_t kind) {
  qvkernel *k = qrn_host->kernel;
  pool = k->pool(k, nullptr, k->parentpool, 0);
  if (pool == nullptr) return;
  k->parentpool->current(k->parentpool, pool, 0);
  gm = static_cast<qvgmodule *>(k->load(k, u"qvgraph", 7, pool));
  fm = static_cast<qvfmodule *>(k->load(k, u"qvflowsolve", 11, pool));
  if (gm == nullptr || fm == nullptr) return;
  uint32_t status = 0;
  lib = gm->qvg_library(gm, 0, &status);
  solver = fm->qvf_solver(fm, kind, 0, &status);
  if (lib == nullptr || solver == nullptr) return;
  EXPECT_EQ(0u, gm->qvg_attachpool(lib, pool));
  EXPECT_EQ(0u, fm->qvf_attachpool(solver, pool));
  graph = gm->qvg_create(lib, &status);
  EXPECT_EQ(0u, status);
  EXPECT_EQ(0u, gm->qvg_setparam(graph, qvg_attr_cost, 1));
  if (kind == qvf_kind_mincost) {
    EXPECT_EQ(0u, gm->qvg_setparam(graph, qvg_attr_capacity, 1));
    EXPECT_EQ(0u, gm->qvg_setparam(graph, qvg_attr_supply, 1));
  }
  EXPECT_EQ(0u, gm->qvg_setparam(graph, qvg_param_directed, 1));
  EXPECT_EQ(0u, gm->qvg_setparam(graph, qvg_param_arcs, 100));
  set = gm->qvg_arcset(graph, 10, &status);
  EXPECT_EQ(0u, status);
}

FlowClient::~FlowClient() {
  if (gm != nullptr) {
    if (graph) gm->qvg_free(graph);
    if (set) gm->qvg_freeset(set);
    if (lib) gm->qvg_release(lib);
    gm->head.release(&gm->head);
  }
  if (fm != nullptr) {
    if (solver) fm->qvf_free(solver);
    fm->head.release(&fm->head);
  }
  if (pool != nullptr) {
    qvkernel *k = qrn_host->kernel;
    // The pool stops being current before it is destroyed, so the kernel is not left pointing at
    // freed memory.
    k->parentpool->current(k->parentpool, nullptr, 0);
    pool->destroy(pool);
  }
}

// A refusal does not undo the arcs already added, and a later call adds to the same set.
bool FlowClient::build(const std::vector<FlowArc> &arcs, const std::vector<FlowSupply> &supplies) {
  for (const FlowArc &a : arcs) {
    uint32_t status = 0;
    qvgarc *arc = gm->qvg_addarc(set, a.tail, a.head, &status);
    if (arc == nullptr || status != 0) return false;
    if (gm->qvg_setarc(arc, set, qvg_attr_cost, a.cost) != 0) return false;
    if (a.capacity >= 0 && gm->qvg_setarc(arc, set, qvg_attr_capacity, a.capacity) != 0) return false;
  }
  for (const FlowSupply &s : supplies) {
    qvgnode *node = gm->qvg_node(set, s.node);
    if (node == nullptr || gm->qvg_setnode(node, set, qvg_attr_supply, s.amount) != 0) return false;
  }
  return true;
}

// Returns the status of the call, not the outcome: an infeasible problem still gives 0, and
// state() tells.
uint32_t FlowClient::solve() {
  EXPECT_EQ(0u, fm->qvf_option(solver, qvf_option_pivot, 2));
  return fm->qvf_solve(solver, set);
}

int32_t FlowClient::state() {
  int32_t s = -1;
  EXPECT_EQ(0u, fm->qvf_getint(solver, qvf_item_state, &s));
  return s;
}

double FlowClient::objective() {
  double v = -1;
  EXPECT_EQ(0u, fm->qvf_getreal(solver, qvf_item_objective, &v));
  return v;
}

std::vector<qvgarc *> FlowClient::solution() {
  int64_t n = -1;
  EXPECT_EQ(0u, fm->qvf_count(solver, qvf_item_solution_arcs, &n));
  // A failed count leaves n at -1, which would become a huge size if not raised to 0.
  std::vector<qvgarc *> arcs(static_cast<size_t>(std::max<int64_t>(n, 0)));
  if (n > 0) {
    EXPECT_EQ(0u, fm->qvf_handles(solver, qvf_item_solution_arcs, n, arcs.data()));
  }
  return arcs;
}

// One flow per arc in the order added, zeros included: three arcs may give 0, 1, 1 while
// solution() holds two.
std::vector<double> FlowClient::flows() {
  int64_t n = -1;
  EXPECT_EQ(0u, fm->qvf_count(solver, qvf_item_flows, &n));
  std::vector<double> out(static_cast<size_t>(std::max<int64_t>(n, 0)));
  if (n > 0) {
    EXPECT_EQ(0u, fm->qvf_reals(solver, qvf_item_flows, n, out.data()));
  }
  return out;
}

}  // namespace zuv::test
