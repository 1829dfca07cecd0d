// The assignment on the warm-starting simplex against the assignment on LEMON's (network.h),
// on random bipartite arc sets that grow between solves as the rounds of optimal matching grow
// theirs: the same number of pairs and the same least cost after every round, each later round
// starting from the last basis, and potentials that price every arc without flow at 0 or more.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "zuv/flow/cost_scale.h"
#include "zuv/flow/network.h"
#include "zuv/flow/resolving_assignment.h"

namespace resolving_assignment_test {

namespace {

using zuv::flow::ArcTable;
using zuv::flow::FlowAnswer;
using zuv::flow::ResolvingAssignment;
using zuv::flow::WholeProblem;

struct Pair {
  int64_t tail, head;
  double cost;
};

void add(ArcTable &t, const Pair &p) {
  t.add(p.tail, p.head);
  t.set_cost(t.size() - 1, p.cost);
}

// The reduced cost of every arc of the table without flow is at least 0.
void expect_certified(const ArcTable &t, const FlowAnswer &a) {
  std::vector<int64_t> flow(static_cast<size_t>(t.size()), 0);
  for (const auto &[arc, f] : a.carried) flow[arc] = f;
  for (int64_t arc = 0; arc < t.size(); ++arc) {
    if (flow[arc] != 0) continue;
    const __int128 reduced = __int128{zuv::flow::scaled_cost(t.cost(arc), a.scale)} +
                             a.potentials[t.number(t.tail(arc))] - a.potentials[t.number(t.head(arc))];
    EXPECT_GE(static_cast<double>(reduced), 0.0) << "arc " << arc;
  }
}

TEST(ResolvingAssignment, GrowingArcSetsAreSolvedWarmToTheOptimumOfASolveFromScratch) {
  std::mt19937_64 rng(20261217);
  int warm = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int64_t tails = 2 + static_cast<int64_t>(rng() % 40), heads = 2 + static_cast<int64_t>(rng() % 60);
    // Heads are numbered after the tails, as the matching numbers controls after the copies.
    std::uniform_int_distribution<int64_t> tail(0, tails - 1), head(tails, tails + heads - 1);
    // Few distinct costs, so that ties are common.
    std::uniform_int_distribution<int> cost(0, 12);
    std::vector<Pair> pairs;
    for (int j = 0; j < 2 * tails; ++j) pairs.push_back({tail(rng), head(rng), cost(rng) * 0.25});
    // The whole problem of which each round's set is a part: its largest cost, node count and
    // most pairs.
    const WholeProblem whole{3.0, tails + heads, std::min(tails, heads)};
    ArcTable growing;
    ResolvingAssignment resolving;
    size_t held = 0;
    for (int round = 0; round < 5; ++round) {
      for (; held < pairs.size(); ++held) add(growing, pairs[held]);
      const FlowAnswer got = resolving.solve(growing, 7, whole, nullptr);
      ArcTable fresh;
      for (const Pair &p : pairs) add(fresh, p);
      const FlowAnswer want = zuv::flow::solve_assignment(fresh, zuv::flow::Pivot::block_search, whole);
      ASSERT_EQ(0, want.state);
      ASSERT_EQ(0, got.state) << "trial " << trial << " round " << round;
      EXPECT_EQ(want.carried.size(), got.carried.size()) << "trial " << trial << " round " << round;
      EXPECT_NEAR(want.objective, got.objective, 1e-9) << "trial " << trial << " round " << round;
      expect_certified(growing, got);
      if (round > 0) warm += resolving.last_warm();
      // More pairs, some to heads no arc reached yet.
      for (int j = 0; j < 1 + static_cast<int>(rng() % 10); ++j)
        pairs.push_back({tail(rng), head(rng), cost(rng) * 0.25});
    }
  }
  EXPECT_EQ(60 * 4, warm);
}

// A set solved again after one of its arcs changed, or another set, starts from scratch.
TEST(ResolvingAssignment, AChangedOrAnotherArcSetIsSolvedFromScratch) {
  ArcTable t;
  add(t, {0, 2, 1.0});
  add(t, {1, 2, 2.0});
  add(t, {1, 3, 5.0});
  const WholeProblem whole{10.0, 4, 2};
  ResolvingAssignment r;
  FlowAnswer a = r.solve(t, 1, whole, nullptr);
  ASSERT_EQ(0, a.state);
  EXPECT_DOUBLE_EQ(6.0, a.objective);
  add(t, {0, 3, 1.0});
  a = r.solve(t, 1, whole, nullptr);
  EXPECT_TRUE(r.last_warm());
  EXPECT_DOUBLE_EQ(3.0, a.objective);
  t.set_cost(3, 9.0);  // (0, 3) and (1, 2) now cost 11, (0, 2) and (1, 3) still 6
  a = r.solve(t, 1, whole, nullptr);
  EXPECT_FALSE(r.last_warm());
  EXPECT_DOUBLE_EQ(6.0, a.objective);
  a = r.solve(t, 2, whole, nullptr);
  EXPECT_FALSE(r.last_warm());
  EXPECT_DOUBLE_EQ(6.0, a.objective);
}

}  // namespace

}  // namespace resolving_assignment_test
