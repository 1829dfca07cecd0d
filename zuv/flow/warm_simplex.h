// A primal network simplex that keeps its basis, a spanning tree, between solves. Arcs and
// nodes of no supply may be added after a solve: a new arc enters at its lower bound (no
// flow), a new node joins the tree through one of its new arcs at no flow, so the last tree is
// still a feasible basis and the next solve starts where the last one ended.
//
// The tree hangs from an artificial root joined to every node by an artificial arc of a cost
// above every simple path; the entering arc is chosen by block search, the leaving arc by the
// rule of strongly feasible trees (the last blocking arc of the cycle from its apex), which
// keeps degenerate pivots from cycling. The tree is held as parents and a thread, the nodes in
// preorder, with each subtree's size and last node: the subtree a pivot moves is a run of the
// thread, whose potentials a plain walk along it shifts, and the apex of a cycle is found by
// the sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace zuv::flow {

class WarmSimplex {
 public:
  static constexpr int64_t kNoBound = std::numeric_limits<int64_t>::max();
  // Pivots between two calls of the caller's poll, which may throw to abandon the solve.
  static constexpr int64_t kPollPivots = 1000;
  enum class Outcome { optimal, infeasible, unbounded };

  WarmSimplex();

  // A node with a supply (+) or demand (-); after the first solve only a supply of 0.
  int32_t add_node(int64_t supply);
  // An arc of an integer cost and a capacity (kNoBound: none); its flow starts at 0.
  int32_t add_arc(int32_t tail, int32_t head, int64_t cost, int64_t capacity);
  // Before the first solve: the arc's flow starts at its capacity (a bounded arc), and the
  // artificial arcs carry only what the supplies leave over; a start from a good flow leaves
  // the simplex little to do.
  void start_full(int32_t arc) { start_full_.push_back(user_arc_[arc]); }

  // What arcs not added yet may add to the cost of a simple path: the artificial arcs cost
  // more than every simple path of the arcs there will be, so that an infeasible end (flow left
  // on artificial arcs) and its potentials speak for the larger network too.
  void set_unheld_bound(int64_t bound) { unheld_bound_ = bound; }

  // Optimal or infeasible, the potentials are those of the last basis.
  Outcome solve(const std::function<void()> &poll);

  int32_t nodes() const { return static_cast<int32_t>(supply_.size()); }
  int32_t arcs() const { return static_cast<int32_t>(user_arc_.size()); }
  int64_t flow(int32_t arc) const { return flow_[user_arc_[arc]]; }
  // Potentials after a solve: cost(u, v) + pi(u) - pi(v) >= 0 for every arc without flow and
  // <= 0 for every arc at its capacity.
  int64_t potential(int32_t node) const { return static_cast<int64_t>(pi_[node + 1] - pi_[0]); }
  int64_t pivots() const { return pivots_; }

 private:
  void grow_nodes();
  int32_t new_arc(int32_t tail, int32_t head, int64_t cost, int64_t capacity);
  void start_tree();
  void join_new_nodes();
  int64_t artificial_cost();
  void reprice_tree();
  void thread_tree();
  uint64_t from_parent(int32_t v) const;
  void move_subtree(int32_t u_in, int32_t v_in, int32_t out, int32_t join, int32_t in);
  bool find_entering(int32_t from, int32_t *in);
  bool pivot(int32_t in);

  // Arcs: the caller's in the order added, artificial ones (flagged) among them.
  struct Arc {
    int64_t cost;
    int32_t tail, head;
  };
  std::vector<Arc> arc_;  // what block search reads, together
  std::vector<int64_t> cap_, flow_;
  std::vector<int8_t> state_;  // 1 at lower bound, -1 at capacity, 0 in the tree or retired
  std::vector<uint8_t> artificial_;
  std::vector<int32_t> user_arc_;  // the caller's arcs by number
  // Nodes: 0 is the root, the caller's node v is v + 1. What a walk up to the root reads of a
  // node lies together; the thread and the potentials, which the walk of a moved subtree reads,
  // lie apart, small enough to stay in the caches. A pivot moves the potentials of the smaller
  // side of the tree, so the root's drifts: they are held modulo 2^64, where their differences,
  // all that a reduced cost reads, stay exact.
  struct Node {
    int32_t parent = -1, pred = -1;  // the parent and the arc to it
    int32_t rev = -1;                // the previous node in preorder
    int32_t size = 1, last = -1;     // the nodes of the subtree, and its last in preorder
  };
  std::vector<int64_t> supply_;  // by the caller's numbers
  std::vector<Node> node_;
  std::vector<int32_t> thread_;  // the next node in preorder
  std::vector<uint64_t> pi_;     // potentials, modulo 2^64
  std::vector<uint8_t> up_;      // the arc to the parent leaves the node
  int32_t treed_ = 0;            // internal nodes in the tree (a prefix)
  int32_t first_new_ = 0;        // the first arc added since the last solve
  int64_t art_cost_ = 0;
  std::vector<int64_t> costliest_;  // by node: the largest |cost| of a caller's arc leaving it
  size_t costed_ = 0;               // the arcs folded into costliest_
  int64_t unheld_bound_ = 0;
  static constexpr size_t kCandidates = 64;
  std::vector<int32_t> candidates_;  // arcs of the last block searched that priced below zero
  int32_t next_arc_ = 0;             // where block search goes on
  int64_t pivots_ = 0;
  std::vector<int32_t> start_full_;                  // arcs whose flow the next start from scratch puts at capacity
  std::vector<int32_t> path_;                        // the stem of a pivot, from the entering arc up
  std::vector<std::pair<int32_t, int32_t>> pieces_;  // runs of the thread that make a moved subtree
};

}  // namespace zuv::flow
