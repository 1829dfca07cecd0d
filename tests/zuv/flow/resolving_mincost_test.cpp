// The minimum-cost flow on the warm-starting simplex against LEMON's on random matching networks
// that grow between solves as the rounds of variable-ratio and full matching grow theirs: the
// same flow cost and bypass flow after every round (the bypass, of unset cost, priced above every
// path), later rounds warm, potentials that price every arc without flow at 0 or more, and an
// arc set too thin to meet its supplies ending infeasible with potentials, then solved once the
// arcs it lacked are added.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/flow.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/flow/network.h"
#include "zuv/flow/resolving_mincost.h"

namespace resolving_mincost_test {

namespace {

using zuv::flow::ArcTable;
using zuv::flow::FlowAnswer;
using zuv::flow::ResolvingMinCost;
using zuv::flow::Supply;
using zuv::flow::WholeProblem;

// Treated units 0..t-1 supply kmax; controls t..t+c-1; the sink t+c takes n, the balance node
// t+c+1 the rest. Arc 0 is the bypass from the balance node to the sink.
struct Matching {
  int64_t t = 0, c = 0, kmax = 1, spill = 0, ctl_spill = 0, n = 0;
  int64_t sink() const { return t + c; }
  int64_t balance() const { return t + c + 1; }
};

struct Pair {
  int64_t i, k;
  double cost;
};

void add_arc(ArcTable &a, int64_t tail, int64_t head, double cost, double cap) {
  a.add(tail, head);
  a.set_cost(a.size() - 1, cost);
  a.set_capacity(a.size() - 1, cap);
}

// The network of the pairs; the bypass costs `bypass` (NaN: unset).
void build(ArcTable &a, const Matching &m, const std::vector<Pair> &pairs, size_t from, std::vector<uint8_t> &in,
           double bypass) {
  if (from == 0) {
    add_arc(a, m.balance(), m.sink(), bypass, static_cast<double>(m.n));
    for (int64_t i = 0; i < m.t; ++i) add_arc(a, i, m.balance(), 0, static_cast<double>(m.spill));
  }
  for (size_t j = from; j < pairs.size(); ++j) {
    const int64_t k = pairs[j].k;
    if (in[k]) continue;
    in[k] = 1;
    add_arc(a, m.t + k, m.sink(), 0, 1);
    if (m.ctl_spill > 0) add_arc(a, m.t + k, m.balance(), 0, static_cast<double>(m.ctl_spill));
  }
  for (size_t j = from; j < pairs.size(); ++j) add_arc(a, pairs[j].i, m.t + pairs[j].k, pairs[j].cost, 1);
}

std::vector<Supply> supplies(const Matching &m) {
  std::vector<Supply> s;
  for (int64_t i = 0; i < m.t; ++i) s.push_back({i, static_cast<double>(m.kmax)});
  s.push_back({m.sink(), static_cast<double>(-m.n)});
  s.push_back({m.balance(), static_cast<double>(m.n - m.t * m.kmax)});
  return s;
}

void expect_certified(const ArcTable &t, const FlowAnswer &a, const WholeProblem &whole) {
  std::vector<int64_t> flow(static_cast<size_t>(t.size()), 0);
  for (const auto &[arc, f] : a.carried) flow[arc] = f;
  const zuv::flow::FlowSizing s = zuv::flow::flow_sizing(t.nodes(), 0, whole);
  for (int64_t arc = 0; arc < t.size(); ++arc) {
    if (flow[arc] != 0 || t.capacity(arc) == 0) continue;  // an arc of no room may price anyhow
    const int64_t cost = std::isnan(t.cost(arc)) ? s.bypass_cost : zuv::flow::scaled_cost(t.cost(arc), a.scale);
    const __int128 reduced = __int128{cost} + a.potentials[t.number(t.tail(arc))] - a.potentials[t.number(t.head(arc))];
    EXPECT_GE(static_cast<double>(reduced), 0.0) << "arc " << arc;
  }
}

TEST(ResolvingMinCost, GrowingMatchingNetworksAreSolvedWarmAsLemonSolvesThemWhole) {
  std::mt19937_64 rng(20261218);
  int warm = 0, bypassed = 0, infeasible = 0;
  for (int trial = 0; trial < 80; ++trial) {
    Matching m;
    m.t = 2 + static_cast<int64_t>(rng() % 20);
    m.c = m.t + static_cast<int64_t>(rng() % 30);
    m.kmax = 1 + static_cast<int64_t>(rng() % 3);
    m.spill = static_cast<int64_t>(rng() % m.kmax);
    m.ctl_spill = static_cast<int64_t>(rng() % 2);
    m.n = std::min<int64_t>(m.c, m.t * m.kmax - static_cast<int64_t>(rng() % (m.t + 1)));
    std::uniform_int_distribution<int64_t> ctl(0, m.c - 1);
    std::uniform_int_distribution<int> cost(0, 16);  // few distinct costs: ties
    // Two pairs of each treated unit at first, so that some starts cannot meet the supplies.
    std::vector<Pair> pairs;
    for (int64_t i = 0; i < m.t; ++i) {
      for (int r = 0; r < 2; ++r) pairs.push_back({i, ctl(rng), cost(rng) * 0.25});
    }
    const WholeProblem whole{4.0, m.t + m.c + 2 + 50, 0};
    ArcTable growing;
    std::vector<uint8_t> in(static_cast<size_t>(m.c), 0);
    ResolvingMinCost resolving;
    size_t held = 0;
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " round " + std::to_string(round));
      build(growing, m, pairs, held, in, std::nan(""));
      held = pairs.size();
      const FlowAnswer got = resolving.solve(growing, supplies(m), 3, whole, nullptr);
      ArcTable fresh;
      std::vector<uint8_t> fresh_in(static_cast<size_t>(m.c), 0);
      build(fresh, m, pairs, 0, fresh_in, 1e4);
      const FlowAnswer want = zuv::flow::solve_min_cost_flow(fresh, supplies(m), zuv::flow::Pivot::block_search, whole);
      ASSERT_NE(qvf_state_unbounded, got.state);
      ASSERT_FALSE(got.potentials.empty());
      if (round > 0) warm += resolving.last_warm();
      if (want.state == qvf_state_infeasible) {
        EXPECT_EQ(qvf_state_infeasible, got.state);
        ++infeasible;
      } else {
        ASSERT_EQ(qvf_state_solved, want.state);
        ASSERT_EQ(qvf_state_solved, got.state);
        int64_t want_bypass = 0, got_bypass = 0;
        for (const auto &[arc, f] : want.carried) want_bypass += arc == 0 ? f : 0;
        for (const auto &[arc, f] : got.carried) got_bypass += arc == 0 ? f : 0;
        EXPECT_EQ(want_bypass, got_bypass);
        EXPECT_NEAR(want.objective - 1e4 * static_cast<double>(want_bypass), got.objective, 1e-9);
        expect_certified(growing, got, whole);
        bypassed += got_bypass > 0;
      }
      for (int j = 0; j < 1 + static_cast<int>(rng() % (2 * m.t)); ++j)
        pairs.push_back({static_cast<int64_t>(rng() % m.t), ctl(rng), cost(rng) * 0.25});
    }
  }
  EXPECT_EQ(80 * 4, warm);
  EXPECT_GT(bypassed, 20);
  EXPECT_GT(infeasible, 20);
}

}  // namespace

}  // namespace resolving_mincost_test
