#include "zuv/flow/resolving_assignment.h"

#include <algorithm>
#include <cmath>

#include "host/flow.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/flow/resolving_frame.h"

namespace zuv::flow {
namespace {

using Graph = ArcTable::Graph;

int32_t tail_number(const ArcTable &arcs, int64_t a) {
  const Graph &g = arcs.graph();
  return g.id(g.source(g.arcFromId(static_cast<int>(a))));
}

int32_t head_number(const ArcTable &arcs, int64_t a) {
  const Graph &g = arcs.graph();
  return g.id(g.target(g.arcFromId(static_cast<int>(a))));
}

// Simplex nodes: the source, the sink, then the table's nodes in their dense order.
constexpr int32_t kSource = 0, kSink = 1, kFirstNode = 2;

}  // namespace

// Takes in the sides and costs of the arcs added since the arcs held; false when a node is
// both a tail and a head.
bool ResolvingAssignment::add_new(const ArcTable &arcs, FlowAnswer &out) {
  side_.resize(static_cast<size_t>(arcs.nodes()), 0);
  for (int64_t a = arcs_held_; a < arcs.size(); ++a) {
    side_[tail_number(arcs, a)] |= 1;
    side_[head_number(arcs, a)] |= 2;
    if (side_[tail_number(arcs, a)] == 3 || side_[head_number(arcs, a)] == 3) {
      out.problem = "a node of the assignment is both the tail and the head of arcs";
      return false;
    }
    if (!std::isnan(arcs.cost(a))) largest_ = std::max(largest_, std::fabs(arcs.cost(a)));
  }
  for (int64_t v = nodes_held_; v < arcs.nodes(); ++v) tails_ += side_[v] == 1;
  return true;
}

// A first solve starts from the flow of the arcs marked to start with one, each with its
// arcs from the source and to the sink, when they form a matching of at most `most` pairs.
void ResolvingAssignment::start_from(const ArcTable &arcs, const std::vector<int32_t> &node_arc, int64_t most) {
  const std::vector<int64_t> &start = arcs.start_arcs();
  if (start.empty() || static_cast<int64_t>(start.size()) > most) return;
  std::vector<uint8_t> used(static_cast<size_t>(arcs.nodes()), 0);
  for (const int64_t a : start) {
    if (a < 0 || a >= arcs.size()) return;
    for (const int32_t v : {tail_number(arcs, a), head_number(arcs, a)}) {
      if (used[v]) return;
      used[v] = 1;
    }
  }
  for (const int64_t a : start) {
    simplex_->start_full(table_arc_[a]);
    simplex_->start_full(node_arc[tail_number(arcs, a)]);
    simplex_->start_full(node_arc[head_number(arcs, a)]);
  }
}

FlowAnswer ResolvingAssignment::solve(ArcTable &arcs, uint32_t set_serial, const WholeProblem &whole,
                                      const std::function<void()> &poll) {
  const int64_t n = arcs.nodes();
  const auto solve_held = [&](FlowAnswer &out) {
    bool warm = simplex_ != nullptr && table_ == &arcs && serial_ == set_serial && arcs.sealed_intact() &&
                arcs.size() >= arcs_held_;
    table_ = nullptr;  // until this solve ends well, the next one starts from scratch
    const auto forget = [&] {
      simplex_.reset();
      side_.clear();
      table_arc_.clear();
      arcs_held_ = nodes_held_ = tails_ = 0;
      largest_ = 0;
    };
    if (!warm) forget();
    if (!add_new(arcs, out)) {
      forget();
      return;
    }
    AssignmentSizing s = assignment_sizing(n, tails_, largest_, whole);
    if (warm && !(s == sizing_)) {
      warm = false;
      forget();
      add_new(arcs, out);
      s = assignment_sizing(n, tails_, largest_, whole);
    }
    if (!warm) {
      simplex_ = std::make_unique<WarmSimplex>();
      simplex_->add_node(s.most);
      simplex_->add_node(-s.most);
      simplex_->add_arc(kSource, kSink, s.bypass_cost, s.most);
    }
    sizing_ = s;
    WarmSimplex &ws = *simplex_;
    std::vector<int32_t> node_arc(static_cast<size_t>(warm ? 0 : n));  // a node's arc from the source or to the sink
    for (int64_t v = nodes_held_; v < n; ++v) {
      const auto node = static_cast<int32_t>(kFirstNode + v);
      ws.add_node(0);
      const int32_t own = side_[v] == 1 ? ws.add_arc(kSource, node, 0, 1) : ws.add_arc(node, kSink, 0, 1);
      if (!warm) node_arc[v] = own;
    }
    table_arc_.reserve(static_cast<size_t>(arcs.size()));
    for (int64_t a = arcs_held_; a < arcs.size(); ++a) {
      table_arc_.push_back(ws.add_arc(kFirstNode + tail_number(arcs, a), kFirstNode + head_number(arcs, a),
                                      scaled_cost(arcs.cost(a), s.scale), 1));
    }
    if (!warm) start_from(arcs, node_arc, s.most);
    arcs_held_ = arcs.size();
    nodes_held_ = n;
    last_warm_ = warm;
    const int64_t before = ws.pivots();
    const WarmSimplex::Outcome outcome = ws.solve(poll);
    last_pivots_ = ws.pivots() - before;
    out.state = state_of(outcome);
    if (out.state == qvf_state_solved) {
      read_flows(out, arcs, [&](int64_t a) { return ws.flow(table_arc_[a]); });
      out.scale = s.scale;
      out.potentials.resize(static_cast<size_t>(n + 2));
      for (int64_t v = 0; v < n; ++v) out.potentials[v] = ws.potential(static_cast<int32_t>(kFirstNode + v));
      out.potentials[n] = ws.potential(kSource);
      out.potentials[n + 1] = ws.potential(kSink);
    }
    arcs.seal();
    table_ = &arcs;
    serial_ = set_serial;
  };
  return guarded_solve(arcs, solve_held, [&] { simplex_.reset(); });
}

}  // namespace zuv::flow
