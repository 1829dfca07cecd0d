// The minimum-cost flow (kind 4) on the warm-starting network simplex, for a caller that solves
// an arc set, adds arcs (and nodes of no supply) to it and solves it again: the next solve
// starts from the last basis when the set is the same, its arcs solved before are unchanged, the
// supplies are those of the last solve and the whole problem it is a part of is the same;
// otherwise it starts from scratch. An arc whose cost is unset costs more than every simple path
// of the whole problem's costed arcs (a bypass the caller wants used only where nothing else
// can carry the flow). A solve that ends without a feasible flow still gives its potentials:
// those of a least-cost flow with artificial arcs, which cost more than every simple path of the
// whole problem, so that the caller can price the arcs it does not hold.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zuv/flow/network.h"
#include "zuv/flow/warm_simplex.h"

namespace zuv::flow {

// The integer costs of a minimum-cost flow of `nodes` nodes whose largest costed arc is
// `largest`, within the whole problem it is a part of: the scale (as qvf_whole of host/flow.h
// documents it), the cost of an unset arc, and what the arcs not held may add to a simple path.
struct FlowSizing {
  double scale = 0;
  int64_t bypass_cost = 0;
  int64_t unheld_bound = 0;
  bool operator==(const FlowSizing &) const = default;
};
FlowSizing flow_sizing(int64_t nodes, double largest, const WholeProblem &whole);

class ResolvingMinCost {
 public:
  // poll is called every WarmSimplex::kPollPivots pivots and may throw to end the solve. A set
  // with a supply at a node no arc ends at is solved from scratch on LEMON's simplex, unpolled.
  FlowAnswer solve(ArcTable &arcs, const std::vector<Supply> &supplies, uint32_t set_serial, const WholeProblem &whole,
                   const std::function<void()> &poll);
  // Pivots of the last solve, and whether it started from the last basis.
  int64_t last_pivots() const { return last_pivots_; }
  bool last_warm() const { return last_warm_; }

 private:
  void forget();

  std::unique_ptr<WarmSimplex> simplex_;
  uint32_t serial_ = 0;
  const ArcTable *table_ = nullptr;
  int64_t arcs_held_ = 0, nodes_held_ = 0;
  double largest_ = 0;           // the largest absolute cost of the arcs held
  FlowSizing sizing_;            // must stay the same for a solve to start warm
  std::vector<int64_t> supply_;  // by dense node, as the last solve had them
  std::vector<int32_t> table_arc_;
  int64_t last_pivots_ = 0;
  bool last_warm_ = false;
};

}  // namespace zuv::flow
