// A flow network as the graph module holds it, and the two solvers over it. The arcs are held
// once, in the very graph the network simplex runs on, so a solve copies nothing but what the
// simplex keeps itself. The solvers work on integer costs: the exact double costs are scaled
// by a power of two chosen per problem (cost_scale.h) and are kept for the objective.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <lemon/smart_graph.h>

namespace zuv::flow {

// Arcs in creation order: arc a is the graph's arc of id a. The node ids the caller gives (any
// non-negative, possibly sparse numbers) are numbered densely in order of first appearance at
// an arc's tail or head; those numbers are the graph's nodes. An attribute never set is NaN;
// the capacities take room only once one is set.
class ArcTable {
 public:
  using Graph = lemon::SmartDigraph;

  ArcTable() = default;
  ArcTable(const ArcTable &) = delete;
  ArcTable &operator=(const ArcTable &) = delete;

  int64_t size() const { return static_cast<int64_t>(cost_.size()); }
  // The nodes at the ends of the arcs.
  int64_t nodes() const { return static_cast<int64_t>(ids_.size()); }
  // Room for the arcs and nodes expected, and for the arcs and nodes an assignment adds.
  void reserve(int64_t arcs, int64_t nodes);
  // Adds an arc; on std::bad_alloc the table is as it was.
  void add(int64_t tail, int64_t head);

  int64_t tail(int64_t a) const { return ids_[graph_.id(graph_.source(graph_.arcFromId(static_cast<int>(a))))]; }
  int64_t head(int64_t a) const { return ids_[graph_.id(graph_.target(graph_.arcFromId(static_cast<int>(a))))]; }
  double cost(int64_t a) const { return cost_[a]; }
  double capacity(int64_t a) const;
  void set_cost(int64_t a, double value) {
    cost_[a] = value;
    if (a < sealed_) sealed_intact_ = false;
  }
  // May throw std::bad_alloc when the first capacity is set.
  void set_capacity(int64_t a, double value);
  // Seals the arcs there are: sealed_intact() says whether none of them has been changed since.
  void seal() {
    sealed_ = size();
    sealed_intact_ = true;
  }
  bool sealed_intact() const { return sealed_intact_; }
  const std::vector<double> &costs() const { return cost_; }
  // The arcs that a first solve starts from a flow on (qvg_attr_startflow), in the order marked.
  void mark_start(int64_t a) { start_.push_back(a); }
  const std::vector<int64_t> &start_arcs() const { return start_; }

  // The dense number of a node id, or -1 when no arc ends at it.
  int32_t number(int64_t id) const;
  // The graph of the arcs, which a solver may extend for a solve and must then restore.
  Graph &graph() { return graph_; }
  const Graph &graph() const { return graph_; }

 private:
  int32_t number_or_add(int64_t id);

  Graph graph_;
  std::vector<double> cost_, capacity_;
  std::vector<int64_t> start_;
  int64_t sealed_ = 0;
  bool sealed_intact_ = true;
  std::vector<int64_t> ids_;                     // node id by dense number
  std::vector<int32_t> dense_;                   // dense number by small node id, -1 for none
  std::unordered_map<int64_t, int32_t> sparse_;  // dense number by the other node ids
};

// The most arcs, and nodes at their ends, an arc table can hold: the graph numbers both with
// int.
inline constexpr int64_t kMostArcs = int64_t{2147483647} - 16;

struct Supply {
  int64_t node;
  double amount;  // a whole number
};

// The pivot rules of the network simplex, in the order of the solver's option values.
enum class Pivot { first_eligible, best_eligible, block_search, candidate_list, altering_list };

// What the caller says of the whole problem of which the arc set is a part (qvf_whole of
// host/flow.h): the solver scales the costs, and sizes the assignment's bypass and supply, for
// it rather than for the arcs it holds, so that the potentials price the arcs it does not hold
// on the same integer costs. Unset (largest_cost < 0): the arcs held are the whole problem.
struct WholeProblem {
  double largest_cost = -1;
  int64_t nodes = 0;
  int64_t pairs = 0;  // assignment: the most pairs any assignment of the whole problem has
};

struct FlowAnswer {
  int32_t state = 4;                                 // a qvf_state value of host/flow.h
  int64_t arcs = 0;                                  // flow values there are: every arc of a solved problem, else none
  std::vector<std::pair<int64_t, int64_t>> carried;  // (arc, flow) of the arcs with flow, in order
  double objective = 0;                              // sum of flow x exact cost
  int64_t nodes = 0;
  bool out_of_memory = false;  // the problem could not be held; problem says why
  std::string problem;
  // Of a solved problem: the node potentials on the integer costs, by dense node number, then
  // (assignment) its source and its sink; the reduced cost cost(u, v) + pi(u) - pi(v) of every
  // arc without flow is at least 0. An arc's integer cost is scaled_cost(cost, scale).
  std::vector<int64_t> potentials;
  double scale = 1;
};

// The arcs of the table that carry flow (flow_of(a) gives arc a's), and the objective from their
// exact costs with compensated summation.
template <typename FlowOf>
void read_flows(FlowAnswer &out, const ArcTable &arcs, FlowOf flow_of) {
  double sum = 0, carry = 0;
  for (int64_t a = 0; a < arcs.size(); ++a) {
    const int64_t flow = flow_of(a);
    if (flow == 0) continue;
    out.carried.emplace_back(a, flow);
    if (std::isnan(arcs.cost(a))) continue;
    const double term = static_cast<double>(flow) * arcs.cost(a);
    const double t = sum + term;
    carry += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
    sum = t;
  }
  out.arcs = arcs.size();
  out.objective = sum + carry;
}

// The shape of the assignment's network (kind 1 below) for arcs of `nodes` nodes, `tails` of
// them tails, whose largest absolute cost is `largest`, within the whole problem they are a
// part of: the most pairs (the source's supply and the bypass's capacity), the power of two of
// the integer costs, and the bypass's cost.
struct AssignmentSizing {
  int64_t most = 0;
  double scale = 0;
  int64_t bypass_cost = 0;
  bool operator==(const AssignmentSizing &) const = default;
};
AssignmentSizing assignment_sizing(int64_t nodes, int64_t tails, double largest, const WholeProblem &whole);

// The answer of a solve that ran out of memory.
FlowAnswer out_of_memory_answer(int64_t arcs);

// Why a problem of that size cannot be solved (the solver numbers arcs and nodes with 32-bit
// integers); empty when it can.
std::string size_problem(int64_t arcs, int64_t nodes);

// Kind 1: among the assignments between the tails and the heads (no node is both), one with
// the largest number of arcs, and among those one of least total cost. The table's graph is
// extended for the solve and restored after it.
FlowAnswer solve_assignment(ArcTable &arcs, Pivot pivot, const WholeProblem &whole = {});

// Kind 4: a flow of least cost that meets every supply exactly within the capacities.
FlowAnswer solve_min_cost_flow(ArcTable &arcs, const std::vector<Supply> &supplies, Pivot pivot,
                               const WholeProblem &whole = {});

}  // namespace zuv::flow
