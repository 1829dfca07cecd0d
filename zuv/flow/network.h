// A flow network as the graph module holds it, and the two solvers over it. The solvers work
// on integer costs: the exact double costs are scaled by a power of two chosen per problem
// (cost_scale.h) and are kept for the objective.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::flow {

// Arcs in creation order. An attribute that was never set is NaN.
struct ArcTable {
  std::vector<int64_t> tail, head;
  std::vector<double> cost, capacity;

  int64_t size() const { return static_cast<int64_t>(tail.size()); }
  void reserve(int64_t arcs);
  void add(int64_t from, int64_t to);
};

struct Supply {
  int64_t node;
  double amount;  // a whole number
};

// The pivot rules of the network simplex, in the order of the solver's option values.
enum class Pivot { first_eligible, best_eligible, block_search, candidate_list, altering_list };

struct FlowAnswer {
  int32_t state = 4;         // a qvf_state value of host/flow.h
  std::vector<int64_t> flow; // per arc, in creation order
  double objective = 0;      // sum of flow x exact cost
  int64_t nodes = 0;
  bool out_of_memory = false;  // the problem could not be held; problem says why
  std::string problem;
};

// Why a problem of that size cannot be solved (the solver numbers arcs and nodes with 32-bit
// integers); empty when it can.
std::string size_problem(int64_t arcs, int64_t nodes);

// Kind 1: among the assignments between the tails and the heads (no node is both), one with
// the largest number of arcs, and among those one of least total cost.
FlowAnswer solve_assignment(const ArcTable &arcs, Pivot pivot);

// Kind 4: a flow of least cost that meets every supply exactly within the capacities.
FlowAnswer solve_min_cost_flow(const ArcTable &arcs, const std::vector<Supply> &supplies,
                               Pivot pivot);

}  // namespace zuv::flow
