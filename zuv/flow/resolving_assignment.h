// The assignment (kind 1) on the warm-starting network simplex, for a caller that solves an arc
// set, adds arcs to it and solves it again: the next solve starts from the last basis when the
// set is the same, its arcs solved before are unchanged and the whole problem it is a part of
// is the same; otherwise it starts from scratch. The network is the one solve_assignment builds
// (network.h): a source feeding every tail, every head feeding a sink, and a bypass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zuv/flow/network.h"
#include "zuv/flow/warm_simplex.h"

namespace zuv::flow {

class ResolvingAssignment {
 public:
  // poll is called every WarmSimplex::kPollPivots pivots and may throw to end the solve.
  FlowAnswer solve(ArcTable &arcs, uint32_t set_serial, const WholeProblem &whole, const std::function<void()> &poll);
  // Pivots of the last solve, and whether it started from the last basis.
  int64_t last_pivots() const { return last_pivots_; }
  bool last_warm() const { return last_warm_; }

 private:
  bool add_new(const ArcTable &arcs, FlowAnswer &out);
  void start_from(const ArcTable &arcs, const std::vector<int32_t> &node_arc, int64_t most);

  std::unique_ptr<WarmSimplex> simplex_;
  uint32_t serial_ = 0;
  const ArcTable *table_ = nullptr;
  int64_t arcs_held_ = 0, nodes_held_ = 0, tails_ = 0;
  double largest_ = 0;              // the largest absolute cost of the arcs held
  AssignmentSizing sizing_;         // must stay the same for a solve to start warm
  std::vector<uint8_t> side_;       // by dense node: 1 tail, 2 head
  std::vector<int32_t> table_arc_;  // simplex arc of each arc of the table
  int64_t last_pivots_ = 0;
  bool last_warm_ = false;
};

}  // namespace zuv::flow
