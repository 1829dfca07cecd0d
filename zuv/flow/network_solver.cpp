// The solvers on LEMON's network simplex over the arc table's own graph, whose arc ids are the
// arcs' creation order; a solve adds its own arcs and nodes after them and takes them away.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include <lemon/maps.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include "host/flow.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/flow/network.h"

namespace zuv::flow {
namespace {

using Graph = lemon::SmartDigraph;
using Simplex = lemon::NetworkSimplex<Graph, int64_t, int64_t>;
constexpr int64_t kInfinite = std::numeric_limits<int64_t>::max();
// LEMON numbers arcs and nodes with int; the simplex adds up to two arcs per node.
constexpr int64_t kLargestIndex = std::numeric_limits<int32_t>::max() - 16;

// Read-only maps over the arc table, for arcs with ids below the table's size; the solver's
// own arcs cost nothing and take one unit.
struct ScaledCostMap {
  using Key = Graph::Arc;
  using Value = int64_t;
  const Graph *graph;
  const ArcTable *arcs;
  double scale;
  int bypass = -1;  // the assignment's bypass arc and its cost
  int64_t bypass_cost = 0;
  int64_t operator[](const Key &arc) const {
    const int id = graph->id(arc);
    if (id < arcs->size()) return scaled_cost(arcs->cost(id), scale);
    return id == bypass ? bypass_cost : 0;
  }
};

struct AssignmentCapacityMap {
  using Key = Graph::Arc;
  using Value = int64_t;
  const Graph *graph;
  int bypass;
  int64_t bypass_capacity;
  int64_t operator[](const Key &arc) const { return graph->id(arc) == bypass ? bypass_capacity : 1; }
};

struct CapacityMap {
  using Key = Graph::Arc;
  using Value = int64_t;
  const Graph *graph;
  const ArcTable *arcs;
  int64_t operator[](const Key &arc) const {
    const int id = graph->id(arc);
    if (id >= arcs->size()) return 1;
    const double c = arcs->capacity(id);
    return std::isnan(c) ? kInfinite : static_cast<int64_t>(c);
  }
};

Simplex::PivotRule lemon_rule(Pivot pivot) {
  switch (pivot) {
    case Pivot::first_eligible: return Simplex::FIRST_ELIGIBLE;
    case Pivot::best_eligible: return Simplex::BEST_ELIGIBLE;
    case Pivot::candidate_list: return Simplex::CANDIDATE_LIST;
    case Pivot::altering_list: return Simplex::ALTERING_LIST;
    case Pivot::block_search: break;
  }
  return Simplex::BLOCK_SEARCH;
}

std::string size_text(int64_t arcs, int64_t nodes) {
  return std::to_string(arcs) + " arcs and " + std::to_string(nodes) + " nodes";
}

bool too_large(FlowAnswer &out, int64_t arcs, int64_t nodes) {
  out.problem = size_problem(arcs, nodes);
  if (out.problem.empty()) return false;
  out.state = qvf_state_failed;
  out.out_of_memory = true;
  return true;
}

double largest_cost(const ArcTable &arcs) {
  double largest = 0;
  for (double c : arcs.costs()) {
    if (!std::isnan(c)) largest = std::max(largest, std::fabs(c));
  }
  return largest;
}

int32_t state_of(Simplex::ProblemType type) {
  switch (type) {
    case Simplex::OPTIMAL: return qvf_state_solved;
    case Simplex::INFEASIBLE: return qvf_state_infeasible;
    case Simplex::UNBOUNDED: return qvf_state_unbounded;
  }
  return qvf_state_failed;
}

void read_lemon_flows(FlowAnswer &out, const Graph &g, const Simplex &ns, const ArcTable &arcs) {
  read_flows(out, arcs, [&](int64_t a) { return static_cast<int64_t>(ns.flow(g.arcFromId(static_cast<int>(a)))); });
}

// The potentials of the first `nodes` nodes of the graph.
void read_potentials(FlowAnswer &out, const Graph &g, const Simplex &ns, int64_t nodes, double scale) {
  out.scale = scale;
  out.potentials.resize(static_cast<size_t>(nodes));
  for (int64_t v = 0; v < nodes; ++v) out.potentials[v] = ns.potential(g.nodeFromId(static_cast<int>(v)));
}

// Puts the table's graph back as it was before a solve extended it, however the solve ends.
class Restored {
 public:
  explicit Restored(Graph &g) : snapshot_(g) {}
  ~Restored() { snapshot_.restore(); }
  Restored(const Restored &) = delete;
  Restored &operator=(const Restored &) = delete;

 private:
  Graph::Snapshot snapshot_;
};

FlowAnswer assignment(ArcTable &arcs, Pivot pivot, const WholeProblem &whole) {
  FlowAnswer out;
  const int64_t n = arcs.nodes();
  out.nodes = n;
  if (too_large(out, arcs.size(), n)) return out;
  Graph &g = arcs.graph();
  // Which side each node is on: 1 tail, 2 head.
  std::vector<uint8_t> side(static_cast<size_t>(n), 0);
  for (int64_t a = 0; a < arcs.size(); ++a) {
    const Graph::Arc arc = g.arcFromId(static_cast<int>(a));
    side[g.id(g.source(arc))] |= 1;
    side[g.id(g.target(arc))] |= 2;
  }
  for (uint8_t s : side) {
    if (s == 3) {
      out.problem = "a node of the assignment is both the tail and the head of arcs";
      return out;
    }
  }
  // A source feeding every tail and a sink fed by every head, one unit per arc, for this
  // solve only.
  const Restored restored(g);
  g.reserveNode(static_cast<int>(n + 2));
  g.reserveArc(static_cast<int>(arcs.size() + n + 1));
  const Graph::Node source = g.addNode();
  const Graph::Node sink = g.addNode();
  for (int64_t v = 0; v < n; ++v) {
    const Graph::Node node = g.nodeFromId(static_cast<int>(v));
    if (side[v] == 1)
      g.addArc(source, node);
    else
      g.addArc(node, sink);
  }
  int64_t tails = 0;
  for (uint8_t s : side) tails += s == 1;
  std::vector<uint8_t>().swap(side);
  const AssignmentSizing size = assignment_sizing(n, tails, largest_cost(arcs), whole);
  const Graph::Arc bypass = g.addArc(source, sink);
  Simplex ns(g);
  ns.costMap(ScaledCostMap{&g, &arcs, size.scale, g.id(bypass), size.bypass_cost});
  ns.upperMap(AssignmentCapacityMap{&g, g.id(bypass), size.most});
  ns.stSupply(source, sink, size.most);
  out.state = state_of(ns.run(lemon_rule(pivot)));
  if (out.state == qvf_state_solved) {
    read_lemon_flows(out, g, ns, arcs);
    read_potentials(out, g, ns, n + 2, size.scale);
  }
  return out;
}

FlowAnswer min_cost_flow(ArcTable &arcs, const std::vector<Supply> &supplies, Pivot pivot, const WholeProblem &whole) {
  FlowAnswer out;
  Graph &g = arcs.graph();
  // Supply nodes at no arc's end join the graph for this solve only, numbered after the
  // others in the order of the supplies.
  std::unordered_map<int64_t, int32_t> lone;
  for (const Supply &s : supplies) {
    if (arcs.number(s.node) < 0) lone.emplace(s.node, static_cast<int32_t>(arcs.nodes() + lone.size()));
  }
  const int64_t n = arcs.nodes() + static_cast<int64_t>(lone.size());
  out.nodes = n;
  if (too_large(out, arcs.size(), n)) return out;
  const Restored restored(g);
  g.reserveNode(static_cast<int>(n));
  for (size_t v = 0; v < lone.size(); ++v) g.addNode();
  Graph::NodeMap<int64_t> supply(g, 0);
  int64_t balance = 0;
  for (const Supply &s : supplies) {
    const auto amount = static_cast<int64_t>(s.amount);
    const int32_t v = arcs.number(s.node);
    supply[g.nodeFromId(v >= 0 ? v : lone.at(s.node))] += amount;
    balance += amount;
  }
  // Supplies are met exactly: a surplus or a shortfall cannot be.
  if (balance != 0) {
    out.state = qvf_state_infeasible;
    return out;
  }
  const bool part = whole.largest_cost >= 0;
  const double scale = part ? cost_scale(std::max(whole.largest_cost, largest_cost(arcs)), std::max(whole.nodes, n))
                            : cost_scale(largest_cost(arcs), n);
  Simplex ns(g);
  ns.costMap(ScaledCostMap{&g, &arcs, scale});
  ns.upperMap(CapacityMap{&g, &arcs});
  ns.supplyMap(supply);
  out.state = state_of(ns.run(lemon_rule(pivot)));
  if (out.state == qvf_state_solved) {
    read_lemon_flows(out, g, ns, arcs);
    read_potentials(out, g, ns, n, scale);
  }
  return out;
}

template <typename Solve>
FlowAnswer guarded(const ArcTable &arcs, Solve solve) {
  try {
    return solve();
  } catch (const std::bad_alloc &) {
    return out_of_memory_answer(arcs.size());
  }
}

}  // namespace

std::string size_problem(int64_t arcs, int64_t nodes) {
  if (arcs <= kLargestIndex / 4 && arcs + 3 * (nodes + 2) <= kLargestIndex) return std::string();
  return "a flow problem of " + size_text(arcs, nodes) + " is larger than the solver can hold";
}

// The largest number of pairs first, then the least cost: every unit the source sends goes
// through the pairs or through a bypass to the sink that costs more than any path that could
// take its place (a path alternates at most 2m + 1 arcs of the pairs). For a whole problem of
// which these arcs are a part, the bypass must outweigh its paths and the supply must be its
// own, so that one set of potentials serves both.
AssignmentSizing assignment_sizing(int64_t nodes, int64_t tails, double largest, const WholeProblem &whole) {
  const bool part = whole.largest_cost >= 0;
  AssignmentSizing size;
  size.most = part ? std::max(whole.pairs, std::min(tails, nodes - tails)) : std::min(tails, nodes - tails);
  const double most_cost = part ? std::max(whole.largest_cost, largest) : largest;
  const int64_t all_nodes = part ? std::max(whole.nodes, nodes) : nodes;
  size.scale = cost_scale(most_cost, all_nodes + 2 + 2 * size.most + 2);
  size.bypass_cost = (2 * size.most + 2) * scaled_cost(most_cost, size.scale) + 1;
  return size;
}

FlowAnswer out_of_memory_answer(int64_t arcs) {
  FlowAnswer out;
  out.out_of_memory = true;
  out.problem = "a flow problem of " + std::to_string(arcs) + " arcs needs more memory than the host has";
  return out;
}

FlowAnswer solve_assignment(ArcTable &arcs, Pivot pivot, const WholeProblem &whole) {
  return guarded(arcs, [&] { return assignment(arcs, pivot, whole); });
}

FlowAnswer solve_min_cost_flow(ArcTable &arcs, const std::vector<Supply> &supplies, Pivot pivot,
                               const WholeProblem &whole) {
  return guarded(arcs, [&] { return min_cost_flow(arcs, supplies, pivot, whole); });
}

}  // namespace zuv::flow
