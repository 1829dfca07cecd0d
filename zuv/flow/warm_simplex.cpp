#include "zuv/flow/warm_simplex.h"

#include <algorithm>
#include <cmath>

namespace zuv::flow {
namespace {

// Artificial costs stay below this, so that potentials (an artificial cost and a path of real
// costs) and their differences fit in 64 bits.
constexpr int64_t kLargestArtificial = int64_t{1} << 60;

}  // namespace

int32_t WarmSimplex::add_node(int64_t supply) {
  supply_.push_back(supply);
  grow_nodes();
  return static_cast<int32_t>(supply_.size()) - 1;
}

WarmSimplex::WarmSimplex() { grow_nodes(); }

void WarmSimplex::grow_nodes() {
  for (auto *v : {&parent_, &pred_, &depth_, &child_, &next_, &prev_}) v->push_back(-1);
  up_.push_back(0);
  pi_.push_back(0);
}

int32_t WarmSimplex::new_arc(int32_t tail, int32_t head, int64_t cost, int64_t capacity) {
  arc_.push_back({cost, tail, head});
  cap_.push_back(capacity);
  flow_.push_back(0);
  state_.push_back(1);
  artificial_.push_back(0);
  return static_cast<int32_t>(arc_.size()) - 1;
}

int32_t WarmSimplex::add_arc(int32_t tail, int32_t head, int64_t cost, int64_t capacity) {
  user_arc_.push_back(new_arc(tail + 1, head + 1, cost, capacity));
  return static_cast<int32_t>(user_arc_.size()) - 1;
}

void WarmSimplex::attach(int32_t v, int32_t parent) {
  parent_[v] = parent;
  prev_[v] = -1;
  next_[v] = child_[parent];
  if (child_[parent] >= 0) prev_[child_[parent]] = v;
  child_[parent] = v;
}

void WarmSimplex::detach(int32_t v) {
  if (prev_[v] >= 0)
    next_[prev_[v]] = next_[v];
  else
    child_[parent_[v]] = next_[v];
  if (next_[v] >= 0) prev_[next_[v]] = prev_[v];
}

// A node's depth and potential from its parent's: the arc to the parent costs nothing reduced.
void WarmSimplex::set_from_parent(int32_t v) {
  const int32_t p = parent_[v], a = pred_[v];
  depth_[v] = depth_[p] + 1;
  pi_[v] = up_[v] ? pi_[p] - arc_[a].cost : pi_[p] + arc_[a].cost;
}

// Above the cost of every simple path: the sum over the nodes of the costliest arc leaving each,
// and what the caller's arcs to come may add.
int64_t WarmSimplex::artificial_cost() const {
  std::vector<int64_t> most(supply_.size() + 1, 0);
  for (size_t a = 0; a < arc_.size(); ++a) {
    if (!artificial_[a])
      most[arc_[a].tail] = std::max(most[arc_[a].tail], arc_[a].cost < 0 ? -arc_[a].cost : arc_[a].cost);
  }
  __int128 sum = __int128{1} + unheld_bound_;
  for (int64_t c : most) sum += c;
  return sum > kLargestArtificial ? kLargestArtificial : static_cast<int64_t>(sum);
}

// Every node hangs from the root by its artificial arc, which carries what its supply leaves
// over after the arcs that start at capacity; the arcs of an earlier tree go back to no flow,
// and its artificial arcs retire.
void WarmSimplex::start_tree() {
  const auto n = static_cast<int32_t>(parent_.size());
  for (size_t a = 0; a < arc_.size(); ++a) {
    flow_[a] = 0;
    state_[a] = artificial_[a] ? 0 : 1;
  }
  std::vector<int64_t> left(supply_);
  for (const int32_t a : start_full_) {
    if (cap_[a] == kNoBound) continue;
    flow_[a] = cap_[a];
    state_[a] = -1;
    left[arc_[a].tail - 1] -= cap_[a];
    left[arc_[a].head - 1] += cap_[a];
  }
  std::vector<int32_t>().swap(start_full_);
  std::fill(child_.begin(), child_.end(), -1);
  depth_[0] = 0;
  for (int32_t v = 1; v < n; ++v) {
    const int64_t b = left[v - 1];
    const int32_t a = b >= 0 ? new_arc(v, 0, 0, kNoBound) : new_arc(0, v, 0, kNoBound);
    artificial_[a] = 1;
    flow_[a] = b >= 0 ? b : -b;
    state_[a] = 0;
    pred_[v] = a;
    up_[v] = b >= 0;
    attach(v, 0);
  }
  treed_ = n;
}

// Nodes added since the last solve join the tree at no flow: through a new arc to a node of the
// tree where there is one, else through an artificial arc.
void WarmSimplex::join_new_nodes() {
  const auto n = static_cast<int32_t>(parent_.size());
  if (treed_ == n) return;
  std::vector<uint8_t> in(static_cast<size_t>(n - treed_), 0);
  const int32_t old = treed_;
  const auto is_in = [&](int32_t v) { return v < old || in[v - old]; };
  bool joined = true;
  while (joined) {
    joined = false;
    for (auto a = static_cast<int32_t>(first_new_); a < static_cast<int32_t>(arc_.size()); ++a) {
      const int32_t u = arc_[a].tail, v = arc_[a].head;
      if (is_in(u) == is_in(v)) continue;
      const int32_t child = is_in(u) ? v : u;
      pred_[child] = a;
      up_[child] = child == u;
      state_[a] = 0;
      attach(child, child == u ? v : u);
      in[child - old] = 1;
      joined = true;
    }
  }
  for (int32_t v = old; v < n; ++v) {
    if (in[v - old]) continue;
    const int32_t a = new_arc(v, 0, 0, kNoBound);
    artificial_[a] = 1;
    state_[a] = 0;
    pred_[v] = a;
    up_[v] = 1;
    attach(v, 0);
  }
  treed_ = n;
}

// The artificial arcs' cost for the arcs held now, and every depth and potential from the root.
void WarmSimplex::reprice_tree() {
  art_cost_ = artificial_cost();
  for (size_t a = 0; a < arc_.size(); ++a) {
    if (artificial_[a]) arc_[a].cost = art_cost_;
  }
  depth_[0] = 0;
  pi_[0] = 0;
  set_below(0);
}

// The depths and potentials of every node below `top`, in the tree's order from top down.
void WarmSimplex::set_below(int32_t top) {
  int32_t w = top;
  while (true) {
    if (child_[w] >= 0) {
      w = child_[w];
      set_from_parent(w);
      continue;
    }
    while (w != top && next_[w] < 0) w = parent_[w];
    if (w == top) return;
    w = next_[w];
    set_from_parent(w);
  }
}

// The depths of every node below `top` from its parent's, and their potentials moved by `shift`.
void WarmSimplex::shift_below(int32_t top, int64_t shift) {
  int32_t w = top;
  while (true) {
    if (child_[w] >= 0) {
      w = child_[w];
    } else {
      while (w != top && next_[w] < 0) w = parent_[w];
      if (w == top) return;
      w = next_[w];
    }
    depth_[w] = depth_[parent_[w]] + 1;
    pi_[w] += shift;
  }
}

// Block search among the arcs from `from` on: the arc of most negative reduced cost (times its
// state) in the first block from where the last search ended that has one. The block's other
// arcs below zero are kept, and until none of them is below zero any more the next pivots
// take the best of them, priced again, without a search.
bool WarmSimplex::find_entering(int32_t from, int32_t *in) {
  const auto reduced = [&](int32_t a) {
    // Arcs in the tree, and retired ones, have the state 0.
    const Arc &arc = arc_[a];
    return state_[a] * (arc.cost + pi_[arc.tail] - pi_[arc.head]);
  };
  int64_t best = 0;
  size_t kept = 0;
  for (const int32_t a : candidates_) {
    const int64_t c = a >= from ? reduced(a) : 0;
    if (c >= 0) continue;
    candidates_[kept++] = a;
    if (c < best) {
      best = c;
      *in = a;
    }
  }
  candidates_.resize(kept);
  if (best < 0) return true;
  const auto m = static_cast<int32_t>(arc_.size());
  const int32_t block = std::max<int32_t>(10, static_cast<int32_t>(std::sqrt(static_cast<double>(m - from))));
  int32_t count = block;
  int32_t a = next_arc_ >= from && next_arc_ < m ? next_arc_ : from;
  for (int32_t seen = from; seen < m; ++seen) {
    const int64_t c = reduced(a);
    if (c < 0) {
      if (candidates_.size() < kCandidates) candidates_.push_back(a);
      if (c < best) {
        best = c;
        *in = a;
      }
    }
    if (++a == m) a = from;
    if (--count == 0) {
      if (best < 0) break;
      count = block;
    }
  }
  next_arc_ = a;
  return best < 0;
}

// Sends flow around the cycle the entering arc closes and updates the tree; false when the
// cycle has no bound (the problem is unbounded).
bool WarmSimplex::pivot(int32_t in) {
  const int32_t first = state_[in] > 0 ? arc_[in].tail : arc_[in].head;
  const int32_t second = state_[in] > 0 ? arc_[in].head : arc_[in].tail;
  int32_t u = first, v = second;
  while (u != v) {
    if (depth_[u] > depth_[v])
      u = parent_[u];
    else if (depth_[v] > depth_[u])
      v = parent_[v];
    else
      u = parent_[u], v = parent_[v];
  }
  const int32_t join = u;
  const auto residual = [&](int32_t a, bool along) {
    if (!along) return flow_[a];
    return cap_[a] == kNoBound ? kNoBound : cap_[a] - flow_[a];
  };
  int64_t delta = cap_[in];
  int32_t out = -1, side = 0;
  // Flow goes down from the apex to first, then along the entering arc, then up to the apex.
  for (int32_t w = first; w != join; w = parent_[w]) {
    const int64_t d = residual(pred_[w], !up_[w]);
    if (d < delta) delta = d, out = w, side = 1;
  }
  for (int32_t w = second; w != join; w = parent_[w]) {
    const int64_t d = residual(pred_[w], up_[w]);
    if (d <= delta) delta = d, out = w, side = 2;
  }
  if (delta == kNoBound) return false;
  if (delta > 0) {
    flow_[in] += state_[in] * delta;
    for (int32_t w = first; w != join; w = parent_[w]) flow_[pred_[w]] += up_[w] ? -delta : delta;
    for (int32_t w = second; w != join; w = parent_[w]) flow_[pred_[w]] += up_[w] ? delta : -delta;
  }
  if (side == 0) {
    state_[in] = static_cast<int8_t>(-state_[in]);
    return true;
  }
  const int32_t leaving = pred_[out];
  state_[leaving] = artificial_[leaving] ? 0 : flow_[leaving] == 0 ? 1 : -1;
  state_[in] = 0;
  // The subtree under the leaving arc hangs again from the entering arc: the path from the
  // entering arc's end in it up to the leaving arc turns over.
  const int32_t u_in = side == 1 ? first : second, v_in = side == 1 ? second : first;
  path_.clear();
  path_pred_.clear();
  path_up_.clear();
  for (int32_t w = u_in;; w = parent_[w]) {
    path_.push_back(w);
    path_pred_.push_back(pred_[w]);
    path_up_.push_back(up_[w]);
    if (w == out) break;
  }
  for (int32_t w : path_) detach(w);
  for (size_t j = 1; j < path_.size(); ++j) {
    const int32_t w = path_[j];
    pred_[w] = path_pred_[j - 1];
    up_[w] = !path_up_[j - 1];
    attach(w, path_[j - 1]);
  }
  pred_[u_in] = in;
  up_[u_in] = arc_[in].tail == u_in;
  attach(u_in, v_in);
  // Depths of the subtree from its new root down; its potentials all move by the same amount,
  // since its own tree arcs stay in the tree.
  const int64_t before = pi_[u_in];
  set_from_parent(u_in);
  shift_below(u_in, pi_[u_in] - before);
  return true;
}

WarmSimplex::Outcome WarmSimplex::solve(const std::function<void()> &poll) {
  bool supplied = false;
  for (size_t v = treed_ > 0 ? treed_ - 1 : 0; v < supply_.size() && !supplied; ++v) supplied = supply_[v] != 0;
  const bool warm = treed_ > 0 && !supplied;
  const int32_t fresh = first_new_;
  if (warm)
    join_new_nodes();
  else
    start_tree();
  reprice_tree();
  first_new_ = static_cast<int32_t>(arc_.size());
  int32_t in = -1;
  int64_t since_poll = 0;
  // A warm solve pivots on the new arcs first, which is where the last optimum is wrong, and
  // then on all of them.
  for (const int32_t from : {warm ? fresh : 0, 0}) {
    while (find_entering(from, &in)) {
      if (!pivot(in)) return Outcome::unbounded;
      ++pivots_;
      if (++since_poll == kPollPivots) {
        since_poll = 0;
        if (poll) poll();
      }
    }
  }
  for (size_t a = 0; a < arc_.size(); ++a) {
    if (artificial_[a] && flow_[a] != 0) return Outcome::infeasible;
  }
  return Outcome::optimal;
}

}  // namespace zuv::flow
