// What the network of variable-ratio and full matching can carry, against the host's
// minimum-cost-flow solver on the very network the matching would hand it: over small random
// networks of both methods, a number of controls is carried exactly when the solver finds a
// flow for it, and the most controls is the largest number carried.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "analysis/match/capacity.h"
#include "host/flow.h"
#include "tests/support/test_pool.h"
#include "zuv/flow/network.h"

namespace {

struct Network {
  int32_t n_t = 0, n_c = 0;
  int64_t kmax = 0, trt_spill = 0, ctl_spill = 0;
  std::vector<int32_t> trt, ctl;  // the pairs, by treated unit
  std::vector<int32_t> trt_has, ctl_has;
};

// Whether the solver finds a flow that brings n units to the sink, on the arcs and supplies
// the matching makes: pairs, controls to the sink, treated units (and, in full matching,
// controls) to the balance node.
bool solver_carries(const Network &w, int64_t n) {
  zuv::flow::ArcTable arcs;
  const int64_t sink = w.n_t + w.n_c, balance = sink + 1;
  auto arc = [&](int64_t tail, int64_t head, int64_t cap) {
    arcs.add(tail, head);
    arcs.set_cost(arcs.size() - 1, 0);
    arcs.set_capacity(arcs.size() - 1, static_cast<double>(cap));
  };
  for (size_t j = 0; j < w.trt.size(); ++j) arc(w.trt[j], w.n_t + w.ctl[j], 1);
  for (int32_t k = 0; k < w.n_c; ++k) {
    if (w.ctl_has[k]) arc(w.n_t + k, sink, 1);
  }
  int64_t sources = 0;
  std::vector<zuv::flow::Supply> supplies;
  for (int32_t i = 0; i < w.n_t; ++i) {
    if (!w.trt_has[i]) continue;
    arc(i, balance, w.trt_spill);
    supplies.push_back({i, static_cast<double>(w.kmax)});
    ++sources;
  }
  for (int32_t k = 0; k < w.n_c && w.ctl_spill > 0; ++k) {
    if (w.ctl_has[k]) arc(w.n_t + k, balance, w.ctl_spill);
  }
  supplies.push_back({sink, static_cast<double>(-n)});
  supplies.push_back({balance, static_cast<double>(n - sources * w.kmax)});
  return zuv::flow::solve_min_cost_flow(arcs, supplies, zuv::flow::Pivot::block_search).state == qvf_state_solved;
}

Network random_network(std::mt19937 &rng, bool full) {
  Network w;
  w.n_t = std::uniform_int_distribution<int32_t>(1, 6)(rng);
  w.n_c = std::uniform_int_distribution<int32_t>(1, 9)(rng);
  w.kmax = std::uniform_int_distribution<int32_t>(2, 3)(rng);
  if (full) {
    w.trt_spill = w.kmax - 1;
    w.ctl_spill = std::uniform_int_distribution<int32_t>(0, 2)(rng);  // KMAXTREATED - 1
  } else {
    w.trt_spill = w.kmax - std::uniform_int_distribution<int32_t>(1, static_cast<int32_t>(w.kmax))(rng);
  }
  w.trt_has.assign(w.n_t, 0);
  w.ctl_has.assign(w.n_c, 0);
  std::bernoulli_distribution pair(std::uniform_real_distribution<double>(0.15, 0.5)(rng));
  for (int32_t i = 0; i < w.n_t; ++i) {
    for (int32_t k = 0; k < w.n_c; ++k) {
      if (!pair(rng)) continue;
      w.trt.push_back(i);
      w.ctl.push_back(k);
      w.trt_has[i] = w.ctl_has[k] = 1;
    }
  }
  return w;
}

TEST(MatchCapacity, CarriesWhatTheSolverCanSolve) {
  std::mt19937 rng(20261216);
  int carried_some = 0, carried_none = 0, below_count = 0;
  for (int round = 0; round < 1000; ++round) {
    const bool full = round % 2 == 1;
    Network w = random_network(rng, full);
    if (w.trt.empty()) continue;
    SCOPED_TRACE(testing::Message() << "round " << round << (full ? " full" : " varratio"));
    qrn_pairarcs pairs;
    pairs.trt = w.trt.data();
    pairs.ctl = w.ctl.data();
    pairs.n = static_cast<int64_t>(w.trt.size());
    const qrn_flownet net{&pairs, w.trt_has.data(), w.ctl_has.data(), w.n_t, w.n_c, w.kmax, w.trt_spill, w.ctl_spill};
    zuv::test::TestPool pool;
    qrn_run run{};
    run.pool = pool.pool();
    qrn_capacity cap;
    ASSERT_TRUE(qrn_capacity_open(&run, &net, &cap));
    const int64_t most = qrn_capacity_most(&cap);
    // Every number from 0 to beyond the controls, in an order that makes the flow of one
    // question sometimes a start for the next and sometimes too large for it.
    int64_t controls = 0, treated = 0;
    for (int32_t k : w.ctl_has) controls += k;
    for (int32_t i : w.trt_has) treated += i;
    std::vector<int64_t> targets;
    for (int64_t n = 0; n <= controls + 1; ++n) targets.push_back(n);
    std::shuffle(targets.begin(), targets.end(), rng);
    int64_t largest = -1;
    for (int64_t n : targets) {
      const bool solved = solver_carries(w, n);
      EXPECT_EQ(solved, qrn_capacity_carries(&cap, n)) << "n = " << n;
      if (solved) largest = std::max(largest, n);
    }
    if (largest >= 0) {
      EXPECT_EQ(largest, most);
      ++carried_some;
      below_count += most < std::min(controls, w.kmax * treated);
    } else {
      ++carried_none;
    }
    qrn_capacity_close(&run, &cap);
    EXPECT_EQ(0, pool.live());
  }
  // The networks must hold both kinds, and targets that counting units would get wrong.
  EXPECT_GT(carried_some, 300);
  EXPECT_GT(carried_none, 100);
  EXPECT_GT(below_count, 10);
}

}  // namespace
