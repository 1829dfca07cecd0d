// The warm-starting network simplex against LEMON's NetworkSimplex on random networks: the
// same outcome and least cost, potentials that certify the flow, and a solve after arcs and
// nodes were added that ends where a solve from scratch of the larger network does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include "zuv/flow/warm_simplex.h"

namespace {

using zuv::flow::WarmSimplex;

struct Arc {
  int32_t tail, head;
  int64_t cost, capacity;
};

struct Network {
  std::vector<int64_t> supply;
  std::vector<Arc> arcs;
};

enum class Answer { optimal, infeasible, unbounded };

struct Solved {
  Answer answer;
  int64_t cost = 0;
};

Solved lemon_solve(const Network &n) {
  using Graph = lemon::SmartDigraph;
  Graph g;
  for (size_t v = 0; v < n.supply.size(); ++v) g.addNode();
  Graph::ArcMap<int64_t> cost(g), cap(g);
  Graph::NodeMap<int64_t> supply(g);
  for (size_t v = 0; v < n.supply.size(); ++v) supply[g.nodeFromId(static_cast<int>(v))] = n.supply[v];
  for (const Arc &a : n.arcs) {
    const Graph::Arc arc = g.addArc(g.nodeFromId(a.tail), g.nodeFromId(a.head));
    cost[arc] = a.cost;
    cap[arc] = a.capacity == WarmSimplex::kNoBound ? std::numeric_limits<int64_t>::max() : a.capacity;
  }
  lemon::NetworkSimplex<Graph, int64_t, int64_t> ns(g);
  ns.costMap(cost).upperMap(cap).supplyMap(supply);
  switch (ns.run()) {
    case lemon::NetworkSimplex<Graph, int64_t, int64_t>::OPTIMAL: return {Answer::optimal, ns.totalCost()};
    case lemon::NetworkSimplex<Graph, int64_t, int64_t>::INFEASIBLE: return {Answer::infeasible};
    default: return {Answer::unbounded};
  }
}

Answer of(WarmSimplex::Outcome o) {
  return o == WarmSimplex::Outcome::optimal      ? Answer::optimal
         : o == WarmSimplex::Outcome::infeasible ? Answer::infeasible
                                                 : Answer::unbounded;
}

// Checks that the flow meets the supplies within the capacities, that the potentials certify
// it, and returns its cost.
__int128 checked_wide_cost(const WarmSimplex &s, const Network &n) {
  std::vector<int64_t> balance(n.supply);
  __int128 cost = 0;
  for (size_t a = 0; a < n.arcs.size(); ++a) {
    const Arc &arc = n.arcs[a];
    const int64_t f = s.flow(static_cast<int32_t>(a));
    EXPECT_GE(f, 0);
    const bool bounded = arc.capacity != WarmSimplex::kNoBound;
    if (bounded) {
      EXPECT_LE(f, arc.capacity);
    }
    balance[arc.tail] -= f;
    balance[arc.head] += f;
    cost += __int128{f} * arc.cost;
    if (arc.capacity == 0) continue;  // its reduced cost may be anything
    const int64_t reduced = arc.cost + (s.potential(arc.tail) - s.potential(arc.head));
    if (f == 0) {
      EXPECT_GE(reduced, 0) << "arc " << a;
    } else if (bounded && f == arc.capacity) {
      EXPECT_LE(reduced, 0) << "arc " << a;
    } else {
      EXPECT_EQ(0, reduced) << "arc " << a;
    }
  }
  for (int64_t b : balance) EXPECT_EQ(0, b);
  return cost;
}

int64_t checked_cost(const WarmSimplex &s, const Network &n) { return static_cast<int64_t>(checked_wide_cost(s, n)); }

Network random_network(std::mt19937_64 &rng, int32_t nodes, int32_t arcs, bool balanced) {
  Network n;
  n.supply.assign(static_cast<size_t>(nodes), 0);
  std::uniform_int_distribution<int32_t> node(0, nodes - 1);
  std::uniform_int_distribution<int64_t> cost(-20, 100), cap(0, 8), amount(-5, 5);
  for (int32_t j = 0; j < nodes / 2; ++j) {
    // Where the supplies do not balance, there is more than the demands take.
    const int64_t b = balanced ? amount(rng) : std::abs(amount(rng));
    n.supply[node(rng)] += b;
    n.supply[node(rng)] -= balanced ? b : 0;
  }
  for (int32_t j = 0; j < arcs; ++j) {
    const int32_t u = node(rng), v = node(rng);
    if (u == v) continue;
    const int64_t c = cap(rng);
    n.arcs.push_back({u, v, cost(rng), c == 8 ? WarmSimplex::kNoBound : c});
  }
  return n;
}

void add_to(WarmSimplex &s, const Network &n, size_t from_node, size_t from_arc) {
  for (size_t v = from_node; v < n.supply.size(); ++v) s.add_node(n.supply[v]);
  for (size_t a = from_arc; a < n.arcs.size(); ++a) {
    s.add_arc(n.arcs[a].tail, n.arcs[a].head, n.arcs[a].cost, n.arcs[a].capacity);
  }
}

// Random networks solved from scratch against LEMON: the answers, by outcome, into counts; with
// start_some, a third of the arcs (any of them, so the start may be far from the optimum, or
// cost more than the artificial arcs' flow it spares) start at their capacity, and *started
// counts those that have one (an arc without a bound cannot start full and is left at no flow).
void solve_random_networks(uint64_t seed, bool start_some, int counts[3], int *started) {
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t nodes = 2 + static_cast<int32_t>(rng() % 40);
    const int32_t arcs = static_cast<int32_t>(rng() % (nodes * 6));
    Network n = random_network(rng, nodes, arcs, trial % 7 != 0);
    // No cycle of negative cost and no bound: unbounded problems are rare but exist here.
    const Solved want = lemon_solve(n);
    WarmSimplex s;
    add_to(s, n, 0, 0);
    for (size_t a = 0; start_some && a < n.arcs.size(); ++a) {
      if (rng() % 3 != 0) continue;
      s.start_full(static_cast<int32_t>(a));
      *started += n.arcs[a].capacity != WarmSimplex::kNoBound;
    }
    const Answer got = of(s.solve(nullptr));
    ASSERT_EQ(static_cast<int>(want.answer), static_cast<int>(got)) << "trial " << trial;
    ++counts[static_cast<int>(got)];
    if (got == Answer::optimal) {
      EXPECT_EQ(want.cost, checked_cost(s, n)) << "trial " << trial;
    }
  }
}

TEST(WarmSimplex, SolvesRandomNetworksAsLemonDoes) {
  int counts[3] = {0, 0, 0}, started = 0;
  solve_random_networks(41, false, counts, &started);
  // Each outcome was met.
  EXPECT_GT(counts[0], 50);
  EXPECT_GT(counts[1], 10);
  EXPECT_GT(counts[2], 0);
}

// A first solve that starts with some arcs at their capacity ends at LEMON's optimum, with the
// same answer where no flow meets the supplies.
TEST(WarmSimplex, AStartFromArcsAtCapacityEndsAtTheOptimum) {
  int counts[3] = {0, 0, 0}, started = 0;
  solve_random_networks(43, true, counts, &started);
  EXPECT_GT(counts[0], 50);
  EXPECT_GT(counts[1], 10);
  EXPECT_GT(started, 1000);
}

// Arcs (and nodes of no supply) added after a solve: the next solve starts from the last basis
// and ends at the optimum of the larger network, round after round.
TEST(WarmSimplex, ResolvesAfterArcsAreAddedAsASolveFromScratch) {
  std::mt19937_64 rng(4101);
  int warm_optima = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int32_t nodes = 3 + static_cast<int32_t>(rng() % 30);
    Network n = random_network(rng, nodes, nodes * 3, true);
    // Cheap arcs everywhere keep most problems feasible; capacity bounds keep them bounded.
    for (int32_t v = 0; v + 1 < nodes; ++v) n.arcs.push_back({v, v + 1, 500, WarmSimplex::kNoBound});
    for (int32_t v = 0; v + 1 < nodes; ++v) n.arcs.push_back({v + 1, v, 500, WarmSimplex::kNoBound});
    WarmSimplex s;
    add_to(s, n, 0, 0);
    Answer got = of(s.solve(nullptr));
    ASSERT_EQ(static_cast<int>(lemon_solve(n).answer), static_cast<int>(got));
    if (got != Answer::optimal) continue;
    for (int round = 0; round < 4; ++round) {
      const size_t old_nodes = n.supply.size(), old_arcs = n.arcs.size();
      const int32_t more_nodes = static_cast<int32_t>(rng() % 3);
      for (int32_t j = 0; j < more_nodes; ++j) n.supply.push_back(0);
      std::uniform_int_distribution<int32_t> node(0, static_cast<int32_t>(n.supply.size()) - 1);
      std::uniform_int_distribution<int64_t> cost(-10, 60), cap(1, 6);
      for (int32_t j = 0; j < 2 + more_nodes * 2 + static_cast<int32_t>(rng() % 12); ++j) {
        int32_t u = node(rng), v = node(rng);
        if (j < 2 * more_nodes) u = static_cast<int32_t>(old_nodes) + j / 2;  // new nodes get arcs
        if (u == v) continue;
        if (j % 2 == 1 && j < 2 * more_nodes) std::swap(u, v);
        n.arcs.push_back({u, v, cost(rng), cap(rng)});
      }
      add_to(s, n, old_nodes, old_arcs);
      const int64_t before = s.pivots();
      got = of(s.solve(nullptr));
      const Solved want = lemon_solve(n);
      ASSERT_EQ(static_cast<int>(want.answer), static_cast<int>(got)) << "trial " << trial << " round " << round;
      ASSERT_EQ(Answer::optimal, got);
      EXPECT_EQ(want.cost, checked_cost(s, n)) << "trial " << trial << " round " << round;
      // A warm solve takes few pivots; a cold one of the same network at least as many.
      WarmSimplex cold;
      add_to(cold, n, 0, 0);
      ASSERT_EQ(WarmSimplex::Outcome::optimal, cold.solve(nullptr));
      warm_optima += s.pivots() - before <= cold.pivots();
    }
  }
  EXPECT_GT(warm_optima, 400);
}

// Costs as large as the solvers' scale lets them be (the largest times the nodes near 2^58):
// the potentials, which a pivot moves on whichever side of the tree is smaller and so drift
// far from the root's, still certify the flow exactly, and the optimum is LEMON's of the same
// network with costs a power of two smaller, times that power.
TEST(WarmSimplex, CostsNearTheLargestKeepThePotentialsExact) {
  std::mt19937_64 rng(977);
  constexpr int64_t kFactor = int64_t{1} << 47;  // costs up to 100 x 2^45 on 42 nodes at most
  int optima = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t nodes = 2 + static_cast<int32_t>(rng() % 40);
    const Network small = random_network(rng, nodes, static_cast<int32_t>(rng() % (nodes * 6)), true);
    Network large = small;
    for (Arc &a : large.arcs) a.cost *= kFactor;
    const Solved want = lemon_solve(small);
    WarmSimplex s;
    add_to(s, large, 0, 0);
    const Answer got = of(s.solve(nullptr));
    ASSERT_EQ(static_cast<int>(want.answer), static_cast<int>(got)) << "trial " << trial;
    if (got != Answer::optimal) continue;
    ++optima;
    EXPECT_TRUE(checked_wide_cost(s, large) == __int128{want.cost} * kFactor) << "trial " << trial;
  }
  EXPECT_GT(optima, 40);
}

// A solve polls its caller every so many pivots, and a throw from the poll abandons it.
TEST(WarmSimplex, PollsTheCallerDuringALongSolve) {
  std::mt19937_64 rng(7);
  // A transport problem of 200 x 200 nodes takes thousands of pivots.
  Network n;
  n.supply.assign(400, 0);
  for (int32_t v = 0; v < 200; ++v) n.supply[v] = 5, n.supply[200 + v] = -5;
  for (int32_t u = 0; u < 200; ++u) {
    for (int32_t v = 200; v < 400; ++v) n.arcs.push_back({u, v, static_cast<int64_t>(rng() % 1000), 3});
  }
  WarmSimplex s;
  add_to(s, n, 0, 0);
  int polls = 0;
  ASSERT_EQ(WarmSimplex::Outcome::optimal, s.solve([&] { ++polls; }));
  EXPECT_EQ(s.pivots() / WarmSimplex::kPollPivots, polls);
  EXPECT_GT(polls, 0);
  EXPECT_EQ(lemon_solve(n).cost, checked_cost(s, n));

  WarmSimplex stopped;
  add_to(stopped, n, 0, 0);
  struct Stop {};
  EXPECT_THROW(stopped.solve([] { throw Stop{}; }), Stop);
  EXPECT_EQ(WarmSimplex::kPollPivots, stopped.pivots());
}

}  // namespace
