/*
 * Solves a minimum-cost flow again and again on one simplex, handing it just the arcs and nodes
 * gained since the last solve when nothing else changed. flow_sizing turns real costs into
 * integers, and solve compares its result with the sizing held, because arcs already in the
 * simplex keep the integers they were added with. The held state counts only while table_ is set:
 * solve clears it before it changes the simplex and sets it again at the end, so a throw from poll
 * makes the next solve start over.
 */
#include "zuv/flow/resolving_mincost.h"

#include <algorithm>
#include <cmath>

#include "host/flow.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/flow/resolving_frame.h"

namespace zuv::flow {
namespace {

using Graph = ArcTable::Graph;

int32_t end_number(const ArcTable &arcs, int64_t a, bool tail) {
  const Graph &g = arcs.graph();
  const Graph::Arc arc = g.arcFromId(static_cast<int>(a));
  return g.id(tail ? g.source(arc) : g.target(arc));
}

}  // namespace

// The scale leaves room for potentials of an artificial cost above a bypass above every path:
// with largest x scale x (nodes + 2 x pairs + 5) <= 2^58 and pairs at least the nodes, each of
// the three stays below 2^58.
FlowSizing flow_sizing(int64_t nodes, double largest, const WholeProblem &whole) {
  // A negative largest_cost means no whole problem was given, and this arc set alone then sets the
  // sizes.
  const bool part = whole.largest_cost >= 0;
  const double most_cost = part ? std::max(whole.largest_cost, largest) : largest;
  const int64_t all_nodes = part ? std::max(whole.nodes, nodes) : nodes;
  const int64_t pairs = part ? std::max(whole.pairs, all_nodes) : all_nodes;
  FlowSizing s;
  s.scale = cost_scale(most_cost, all_nodes + 2 * pairs + 4);
  const int64_t unit = scaled_cost(most_cost, s.scale);
  // With 3 nodes and a unit of 10 this is 4 x 10 + 1 = 41, while a simple path has at most 2 arcs
  // and so costs at most 20.
  s.bypass_cost = (all_nodes + 1) * unit + 1;
  s.unheld_bound = part ? all_nodes * unit : 0;
  return s;
}

// Leaves table_ alone: without a simplex the next solve cannot start warm anyway.
void ResolvingMinCost::forget() {
  simplex_.reset();
  supply_.clear();
  table_arc_.clear();
  arcs_held_ = nodes_held_ = 0;
  largest_ = 0;
}

FlowAnswer ResolvingMinCost::solve(ArcTable &arcs, const std::vector<Supply> &supplies, uint32_t set_serial,
                                   const WholeProblem &whole, const std::function<void()> &poll) {
  for (const Supply &s : supplies) {
    if (arcs.number(s.node) < 0) {
      forget();
      table_ = nullptr;
      return solve_min_cost_flow(arcs, supplies, Pivot::block_search, whole);
    }
  }
  const int64_t n = arcs.nodes();
  const auto solve_held = [&](FlowAnswer &out) {
    std::vector<int64_t> supply(static_cast<size_t>(n), 0);
    int64_t balance = 0;
    for (const Supply &s : supplies) {
      supply[arcs.number(s.node)] += static_cast<int64_t>(s.amount);
      balance += static_cast<int64_t>(s.amount);
    }
    // Returns before anything held is touched, so the last basis stays usable.
    if (balance != 0) {
      out.state = qvf_state_infeasible;
      return;
    }
    bool warm = simplex_ != nullptr && table_ == &arcs && serial_ == set_serial && arcs.sealed_intact() &&
                arcs.size() >= arcs_held_ && std::equal(supply_.begin(), supply_.end(), supply.begin()) &&
                std::all_of(supply.begin() + static_cast<ptrdiff_t>(supply_.size()), supply.end(),
                            [](int64_t b) { return b == 0; });
    table_ = nullptr;  // until this solve ends well, the next one starts from scratch
    // Zeroes arcs_held_ and nodes_held_, which makes the loops below cover the whole table.
    if (!warm) forget();
    double largest = largest_;
    for (int64_t a = arcs_held_; a < arcs.size(); ++a) {
      if (!std::isnan(arcs.cost(a))) largest = std::max(largest, std::fabs(arcs.cost(a)));
    }
    FlowSizing s = flow_sizing(n, largest, whole);
    // A costlier new arc can change the scale or the bypass cost, and the old arcs' integers would
    // no longer compare with the new ones. s stands after forget(), as largest already covers the
    // old arcs.
    if (warm && !(s == sizing_)) {
      warm = false;
      forget();
    }
    largest_ = largest;
    sizing_ = s;
    if (!warm) simplex_ = std::make_unique<WarmSimplex>();
    WarmSimplex &ws = *simplex_;
    ws.set_unheld_bound(s.unheld_bound);
    // Added in dense order, so that simplex node v is dense node v.
    for (int64_t v = nodes_held_; v < n; ++v) ws.add_node(supply[v]);
    table_arc_.reserve(static_cast<size_t>(arcs.size()));
    for (int64_t a = arcs_held_; a < arcs.size(); ++a) {
      const double c = arcs.cost(a), cap = arcs.capacity(a);
      const int64_t cost = std::isnan(c) ? s.bypass_cost : scaled_cost(c, s.scale);
      table_arc_.push_back(ws.add_arc(end_number(arcs, a, true), end_number(arcs, a, false), cost,
                                      std::isnan(cap) ? WarmSimplex::kNoBound : static_cast<int64_t>(cap)));
    }
    arcs_held_ = arcs.size();
    nodes_held_ = n;
    supply_ = std::move(supply);
    last_warm_ = warm;
    // The simplex counts pivots over its whole life, so this solve's share is a difference.
    const int64_t before = ws.pivots();
    const WarmSimplex::Outcome outcome = ws.solve(poll);
    last_pivots_ = ws.pivots() - before;
    out.state = state_of(outcome);
    if (out.state == qvf_state_solved) read_flows(out, arcs, [&](int64_t a) { return ws.flow(table_arc_[a]); });
    if (out.state != qvf_state_unbounded) {
      out.scale = s.scale;
      out.potentials.resize(static_cast<size_t>(n));
      for (int64_t v = 0; v < n; ++v) out.potentials[v] = ws.potential(static_cast<int32_t>(v));
    }
    arcs.seal();
    table_ = &arcs;
    serial_ = set_serial;
  };
  return guarded_solve(arcs, solve_held, [&] { forget(); });
}

}  // namespace zuv::flow
