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
  node_.emplace_back();
  thread_.push_back(-1);
  pi_.push_back(0);
  up_.push_back(0);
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

// A node's potential from its parent's: the arc to the parent costs nothing reduced.
uint64_t WarmSimplex::from_parent(int32_t v) const {
  const Node &n = node_[v];
  const uint64_t parent = pi_[n.parent], cost = static_cast<uint64_t>(arc_[n.pred].cost);
  return up_[v] ? parent - cost : parent + cost;
}

// Above the cost of every simple path: the sum over the nodes of the costliest arc leaving each,
// and what the caller's arcs to come may add. An arc's cost never changes once added, so each
// solve folds in only the arcs added since the last.
int64_t WarmSimplex::artificial_cost() {
  costliest_.resize(supply_.size() + 1, 0);
  for (size_t a = costed_; a < arc_.size(); ++a) {
    if (!artificial_[a]) {
      int64_t &most = costliest_[arc_[a].tail];
      most = std::max(most, arc_[a].cost < 0 ? -arc_[a].cost : arc_[a].cost);
    }
  }
  costed_ = arc_.size();
  __int128 sum = __int128{1} + unheld_bound_;
  for (int64_t c : costliest_) sum += c;
  return sum > kLargestArtificial ? kLargestArtificial : static_cast<int64_t>(sum);
}

// Every node hangs from the root by its artificial arc, which carries what its supply leaves
// over after the arcs that start at capacity; the arcs of an earlier tree go back to no flow,
// and its artificial arcs retire.
void WarmSimplex::start_tree() {
  const auto n = static_cast<int32_t>(node_.size());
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
  for (int32_t v = 1; v < n; ++v) {
    const int64_t b = left[v - 1];
    const int32_t a = b >= 0 ? new_arc(v, 0, 0, kNoBound) : new_arc(0, v, 0, kNoBound);
    artificial_[a] = 1;
    flow_[a] = b >= 0 ? b : -b;
    state_[a] = 0;
    node_[v].pred = a;
    node_[v].parent = 0;
    up_[v] = b >= 0;
  }
  treed_ = n;
}

// Nodes added since the last solve join the tree at no flow: through a new arc to a node of the
// tree where there is one, else through an artificial arc.
void WarmSimplex::join_new_nodes() {
  const auto n = static_cast<int32_t>(node_.size());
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
      node_[child].pred = a;
      node_[child].parent = child == u ? v : u;
      up_[child] = child == u;
      state_[a] = 0;
      in[child - old] = 1;
      joined = true;
    }
  }
  for (int32_t v = old; v < n; ++v) {
    if (in[v - old]) continue;
    const int32_t a = new_arc(v, 0, 0, kNoBound);
    artificial_[a] = 1;
    state_[a] = 0;
    node_[v].pred = a;
    node_[v].parent = 0;
    up_[v] = 1;
  }
  treed_ = n;
}

// The artificial arcs' cost for the arcs held now, the thread of the tree, and every potential
// from the root down.
void WarmSimplex::reprice_tree() {
  art_cost_ = artificial_cost();
  for (size_t a = 0; a < arc_.size(); ++a) {
    if (artificial_[a]) arc_[a].cost = art_cost_;
  }
  thread_tree();
  pi_[0] = 0;
  for (int32_t v = thread_[0]; v != 0; v = thread_[v]) pi_[v] = from_parent(v);
}

// The thread, the sizes and the last nodes of the subtrees, from the parents: a preorder walk
// of the children, which are taken from the parents in one counting pass.
void WarmSimplex::thread_tree() {
  const auto n = static_cast<int32_t>(node_.size());
  std::vector<int32_t> first(static_cast<size_t>(n) + 1, 0), child(static_cast<size_t>(n > 0 ? n - 1 : 0));
  for (int32_t v = 1; v < n; ++v) ++first[node_[v].parent + 1];
  for (int32_t v = 0; v < n; ++v) first[v + 1] += first[v];
  std::vector<int32_t> at(first.begin(), first.end() - 1);
  for (int32_t v = 1; v < n; ++v) child[at[node_[v].parent]++] = v;
  // Down from the root, each node's children after it; a node's subtree ends where the walk
  // comes back above it.
  std::vector<int32_t> stack{0};
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(n));
  while (!stack.empty()) {
    const int32_t v = stack.back();
    stack.pop_back();
    order.push_back(v);
    for (int32_t j = first[v + 1]; j-- > first[v];) stack.push_back(child[j]);
  }
  for (int32_t j = 0; j < n; ++j) {
    thread_[order[j]] = order[(j + 1) % n];
    node_[order[j]].rev = order[(j + n - 1) % n];
    node_[order[j]].size = 1;
  }
  for (int32_t j = n; j-- > 1;) node_[node_[order[j]].parent].size += node_[order[j]].size;
  for (int32_t j = 0; j < n; ++j) {
    Node &v = node_[order[j]];
    v.last = order[j + v.size - 1];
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
    return state_[a] * (arc.cost + static_cast<int64_t>(pi_[arc.tail] - pi_[arc.head]));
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
  // The scan reads through plain pointers, so that nothing it writes makes the compiler load
  // the arrays again for every arc: it is most of a large solve.
  const Arc *arcs = arc_.data();
  const int8_t *state = state_.data();
  const uint64_t *pi = pi_.data();
  int32_t a = next_arc_ >= from && next_arc_ < m ? next_arc_ : from;
  int32_t left = m - from, count = block;
  while (left > 0) {
    // The rest of the block, in at most two runs around the end of the arcs.
    int32_t take = std::min(count, left);
    count -= take;
    left -= take;
    while (take > 0) {
      const auto end = static_cast<int32_t>(std::min<int64_t>(m, int64_t{a} + take));
      for (int32_t j = a; j < end; ++j) {
        const int64_t c = state[j] * (arcs[j].cost + static_cast<int64_t>(pi[arcs[j].tail] - pi[arcs[j].head]));
        if (c >= 0) continue;
        if (candidates_.size() < kCandidates) candidates_.push_back(j);
        if (c < best) {
          best = c;
          *in = j;
        }
      }
      take -= end - a;
      a = end == m ? from : end;
    }
    if (count == 0) {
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
  const auto residual = [&](int32_t a, bool along) {
    if (!along) return flow_[a];
    return cap_[a] == kNoBound ? kNoBound : cap_[a] - flow_[a];
  };
  // Flow goes down from the apex to first, then along the entering arc, then up to the apex.
  // One walk up from both ends finds the apex (a subtree is smaller than any that holds it)
  // and the blocking arcs: on first's side the lowest of the least residual, on second's the
  // highest, and second's side where the two tie, so that the leaving arc is the last blocking
  // one of the cycle from the apex.
  int32_t u = first, v = second;
  int64_t least_first = cap_[in], least_second = kNoBound;
  int32_t out_first = -1, out_second = -1;
  while (u != v) {
    if (node_[u].size < node_[v].size) {
      const int64_t d = residual(node_[u].pred, !up_[u]);
      if (d < least_first) least_first = d, out_first = u;
      u = node_[u].parent;
    } else {
      const int64_t d = residual(node_[v].pred, up_[v]);
      if (d <= least_second) least_second = d, out_second = v;
      v = node_[v].parent;
    }
  }
  const int32_t join = u;
  int64_t delta = least_first;
  int32_t out = out_first, side = out_first >= 0 ? 1 : 0;
  if (out_second >= 0 && least_second <= delta) delta = least_second, out = out_second, side = 2;
  if (delta == kNoBound) return false;
  if (delta > 0) {
    flow_[in] += state_[in] * delta;
    for (int32_t w = first; w != join; w = node_[w].parent) flow_[node_[w].pred] += up_[w] ? -delta : delta;
    for (int32_t w = second; w != join; w = node_[w].parent) flow_[node_[w].pred] += up_[w] ? delta : -delta;
  }
  if (side == 0) {
    state_[in] = static_cast<int8_t>(-state_[in]);
    return true;
  }
  const int32_t leaving = node_[out].pred;
  state_[leaving] = artificial_[leaving] ? 0 : flow_[leaving] == 0 ? 1 : -1;
  state_[in] = 0;
  move_subtree(side == 1 ? first : second, side == 1 ? second : first, out, join, in);
  return true;
}

// The subtree under the leaving arc, at `out`, hangs again from the entering arc, at u_in in it:
// the stem from u_in up to out turns over, the subtree's run of the thread is laid out again in
// the new preorder right after v_in, and the sizes and last nodes change on the stem and on the
// paths from the two old and new parents up to the apex (and, for the last nodes, above it).
// Its potentials all move by the same amount, as its own tree arcs stay in the tree; where it
// is the larger side, the rest of the tree moves the other way instead.
void WarmSimplex::move_subtree(int32_t u_in, int32_t v_in, int32_t out, int32_t join, int32_t in) {
  path_.clear();
  for (int32_t w = u_in;; w = node_[w].parent) {
    path_.push_back(w);
    if (w == out) break;
  }
  // The new preorder of the subtree: each stem node with what hangs from it, other than the stem
  // below it, from u_in up; in the old thread that is one run, or two around the stem's run.
  pieces_.clear();
  pieces_.emplace_back(u_in, node_[u_in].last);
  for (size_t j = 1; j < path_.size(); ++j) {
    const Node &w = node_[path_[j]], &below = node_[path_[j - 1]];
    pieces_.emplace_back(path_[j], below.rev);
    if (below.last != w.last) pieces_.emplace_back(thread_[below.last], w.last);
  }
  const int32_t size = node_[out].size, old_last = node_[out].last, before = node_[out].rev;
  const int32_t after = thread_[old_last], new_last = pieces_.back().second;
  // Out of the thread where it was: what ended with it ends before it now.
  for (int32_t w = node_[out].parent; w >= 0 && node_[w].last == old_last; w = node_[w].parent) node_[w].last = before;
  thread_[before] = after;
  node_[after].rev = before;
  // In after v_in, its pieces linked in order.
  const int32_t next = thread_[v_in];
  int32_t prior = v_in;
  for (const auto &[from, to] : pieces_) {
    thread_[prior] = from;
    node_[from].rev = prior;
    prior = to;
  }
  thread_[prior] = next;
  node_[next].rev = prior;
  for (int32_t w = v_in; w >= 0 && node_[w].last == v_in; w = node_[w].parent) node_[w].last = new_last;
  // Sizes: the old parent's path loses the subtree, the new one's gains it; on the stem each node
  // holds what its old parent held less its own old subtree.
  for (int32_t w = node_[out].parent; w != join; w = node_[w].parent) node_[w].size -= size;
  for (int32_t w = v_in; w != join; w = node_[w].parent) node_[w].size += size;
  for (size_t j = path_.size() - 1; j > 0; --j) node_[path_[j]].size = size - node_[path_[j - 1]].size;
  node_[u_in].size = size;
  // The stem turns over: each node's parent and arc to it are those of the node below it.
  for (size_t j = path_.size() - 1; j > 0; --j) {
    Node &w = node_[path_[j]];
    const Node &below = node_[path_[j - 1]];
    w.parent = path_[j - 1];
    w.pred = below.pred;
    w.last = new_last;
    up_[path_[j]] = !up_[path_[j - 1]];
  }
  node_[u_in].parent = v_in;
  node_[u_in].pred = in;
  node_[u_in].last = new_last;
  up_[u_in] = arc_[in].tail == u_in;
  const uint64_t shift = from_parent(u_in) - pi_[u_in];
  const auto n = static_cast<int32_t>(node_.size());
  if (size <= n - size) {
    int32_t w = u_in;
    for (int32_t k = 0; k < size; ++k, w = thread_[w]) pi_[w] += shift;
  } else {
    int32_t w = thread_[new_last];
    for (int32_t k = size; k < n; ++k, w = thread_[w]) pi_[w] -= shift;
  }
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
