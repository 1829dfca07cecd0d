// The graph and flow-solver modules through the kernel: assignments of the largest size and
// then the least cost, minimum-cost flows, states, handles and the test switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "tests/support/test_host.h"
#include "tests/zuv/flow/flow_client.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/flow/network.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::FlowArc;
using zuv::test::FlowClient;
using zuv::test::TestHost;

std::set<std::pair<int64_t, int64_t>> pairs_of(FlowClient &c) {
  std::set<std::pair<int64_t, int64_t>> out;
  for (qvgarc *arc : c.solution()) {
    int64_t tail = -1, head = -1;
    EXPECT_EQ(0u, c.gm->qvg_arcends(arc, &tail, &head));
    out.insert({tail, head});
  }
  return out;
}

TEST(FlowAssignment, TakesTheLargestNumberOfPairsBeforeTheCheapest) {
  TestHost t;
  t.run([&] {
    FlowClient c(qvf_kind_assignment);
    ASSERT_TRUE(c.ready());
    // Tails 0, 1; heads 10, 11. The cheapest assignment is the single pair 0-10 (cost 1); the
    // largest is 0-11 with 1-10 (cost 200).
    ASSERT_TRUE(c.build({{0, 10, 1.0}, {0, 11, 100.0}, {1, 10, 100.0}}));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_solved, c.state());
    EXPECT_DOUBLE_EQ(200.0, c.objective());
    EXPECT_EQ((std::set<std::pair<int64_t, int64_t>>{{0, 11}, {1, 10}}), pairs_of(c));
    // The arcs of the solution carry their exact costs.
    double sum = 0;
    for (qvgarc *arc : c.solution()) sum += c.gm->qvg_getarc(arc, c.set, qvg_attr_cost, 1.0);
    EXPECT_DOUBLE_EQ(200.0, sum);
    const std::vector<double> flows = c.flows();
    EXPECT_EQ((std::vector<double>{0, 1, 1}), flows);
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FlowAssignment, CasesOfSizeAndCost) {
  struct Case {
    const char *what;
    std::vector<FlowArc> arcs;
    size_t pairs;
    double cost;
  };
  const std::vector<Case> cases = {
      {"one arc", {{0, 5, 0.25}}, 1, 0.25},
      {"two tails compete for one head", {{0, 9, 3.0}, {1, 9, 2.0}}, 1, 2.0},
      {"a zero-cost tie", {{0, 9, 0.0}, {1, 9, 0.0}}, 1, 0.0},
      {"negative costs", {{0, 5, -1.0}, {0, 6, -3.0}, {1, 6, -1.5}}, 2, -2.5},
      // Copies of a treated unit (0 and 3) as fixed-ratio matching makes them: each control
      // serves one copy.
      {"copies of a tail", {{0, 6, 1.0}, {0, 7, 2.0}, {3, 6, 1.0}, {3, 7, 2.0}}, 2, 3.0},
      {"sparse ids", {{int64_t{1} << 40, 5, 1.5}, {7, (int64_t{1} << 41) + 3, 2.5}}, 2, 4.0},
      // Costs far apart in size: integer scaling must keep the small ones apart.
      {"costs of very different size", {{0, 5, 1e6}, {1, 5, 1e-7}, {1, 6, 2e-7}, {0, 6, 1e6}}, 2, 1e6 + 1e-7},
  };
  TestHost t;
  t.run([&] {
    for (const Case &k : cases) {
      FlowClient c(qvf_kind_assignment);
      ASSERT_TRUE(c.ready());
      ASSERT_TRUE(c.build(k.arcs)) << k.what;
      ASSERT_EQ(0u, c.solve()) << k.what;
      EXPECT_EQ(qvf_state_solved, c.state()) << k.what;
      EXPECT_EQ(k.pairs, c.solution().size()) << k.what;
      EXPECT_NEAR(k.cost, c.objective(), 1e-12 * std::max(1.0, std::fabs(k.cost))) << k.what;
    }
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FlowAssignment, ANodeOnBothSidesIsAFailedSolve) {
  TestHost t;
  t.run([&] {
    FlowClient c(qvf_kind_assignment);
    ASSERT_TRUE(c.build({{0, 1, 1.0}, {1, 2, 1.0}}));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_failed, c.state());
    EXPECT_TRUE(c.solution().empty());
  });
}

TEST(FlowMinCost, MeetsSuppliesWithinCapacitiesAtLeastCost) {
  TestHost t;
  t.run([&] {
    FlowClient c(qvf_kind_mincost);
    ASSERT_TRUE(c.ready());
    // Node 0 sends 3 to node 3: the cheap path 0-1-3 takes 2, the dear one 0-2-3 the rest.
    ASSERT_TRUE(c.build({{0, 1, 1.0, 2}, {1, 3, 1.0, 5}, {0, 2, 5.0, 5}, {2, 3, 1.0, 5}}, {{0, 3}, {3, -3}}));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_solved, c.state());
    EXPECT_EQ((std::vector<double>{2, 2, 1, 1}), c.flows());
    EXPECT_DOUBLE_EQ(2 * 2.0 + 6.0, c.objective());
    EXPECT_EQ(4u, c.solution().size());
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FlowMinCost, InfeasibleAndUnboundedProblemsAreNotSolved) {
  struct Case {
    const char *what;
    std::vector<FlowArc> arcs;
    std::vector<zuv::test::FlowSupply> supplies;
    int32_t state;
  };
  const std::vector<Case> cases = {
      {"capacity short of the supply", {{0, 1, 1.0, 1}}, {{0, 2}, {1, -2}}, qvf_state_infeasible},
      {"supplies that do not balance", {{0, 1, 1.0, 5}}, {{0, 2}, {1, -1}}, qvf_state_infeasible},
      {"a supply node without arcs", {{0, 1, 1.0, 5}}, {{7, 1}, {1, -1}}, qvf_state_infeasible},
      {"a negative cycle without bound", {{0, 1, -1.0}, {1, 0, -1.0}}, {}, qvf_state_unbounded},
  };
  TestHost t;
  t.run([&] {
    for (const Case &k : cases) {
      FlowClient c(qvf_kind_mincost);
      ASSERT_TRUE(c.build(k.arcs, k.supplies)) << k.what;
      ASSERT_EQ(0u, c.solve()) << k.what;
      EXPECT_EQ(k.state, c.state()) << k.what;
      EXPECT_TRUE(c.flows().empty()) << k.what;
    }
  });
  EXPECT_FALSE(t.last_step().failed());
}

// A solve lends the arc set's own graph its extra arcs and nodes (the assignment's source,
// sink and bypass; supply nodes at no arc): a second solve of the same set, after more arcs,
// must answer as a fresh set of all the arcs, with the ids as given.
TEST(FlowModules, ASetSolvedAgainAfterMoreArcsAnswersAsAFreshOne) {
  struct Case {
    const char *what;
    int32_t kind;
    std::vector<FlowArc> first, more;
    std::vector<zuv::test::FlowSupply> supplies;  // given with the first arcs
    int32_t first_state;
    std::vector<double> flows;  // of the second solve, every arc
    std::set<std::pair<int64_t, int64_t>> pairs;
  };
  const int64_t far = int64_t{1} << 41;
  const std::vector<Case> cases = {
      {"assignment",
       qvf_kind_assignment,
       {{0, 10, 1.0}, {0, 11, 100.0}, {1, 10, 100.0}},
       {{far, 12, 5.0}, {1, 12, 1.0}},
       {},
       qvf_state_solved,
       {0, 1, 1, 1, 0},
       {{0, 11}, {1, 10}, {far, 12}}},
      {"supply node first without arcs",
       qvf_kind_mincost,
       {{0, 1, 1.0, 5}},
       {{far, 1, 2.0, 5}},
       {{far, 2}, {0, 1}, {1, -3}},
       qvf_state_infeasible,
       {1, 2},
       {{0, 1}, {far, 1}}},
  };
  TestHost t;
  t.run([&] {
    for (const Case &k : cases) {
      FlowClient again(k.kind), fresh(k.kind);
      ASSERT_TRUE(again.build(k.first, k.supplies)) << k.what;
      ASSERT_EQ(0u, again.solve()) << k.what;
      EXPECT_EQ(k.first_state, again.state()) << k.what;
      ASSERT_TRUE(again.build(k.more)) << k.what;
      ASSERT_EQ(0u, again.solve()) << k.what;
      std::vector<FlowArc> all = k.first;
      all.insert(all.end(), k.more.begin(), k.more.end());
      ASSERT_TRUE(fresh.build(all, k.supplies)) << k.what;
      ASSERT_EQ(0u, fresh.solve()) << k.what;
      for (FlowClient *c : {&again, &fresh}) {
        EXPECT_EQ(qvf_state_solved, c->state()) << k.what;
        EXPECT_EQ(k.flows, c->flows()) << k.what;
        EXPECT_EQ(k.pairs, pairs_of(*c)) << k.what;
      }
      EXPECT_EQ(fresh.objective(), again.objective()) << k.what;
    }
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FlowModules, RefuseHandlesAndValuesThatAreNotTheirs) {
  TestHost t;
  t.run([&] {
    FlowClient c(qvf_kind_mincost);
    ASSERT_TRUE(c.ready());
    qvgmodule *gm = c.gm;
    uint32_t status = 0;
    qvgarc *arc = gm->qvg_addarc(c.set, 0, 1, &status);
    ASSERT_NE(nullptr, arc);
    // Attribute values: costs finite, capacities and supplies whole and capacities not negative.
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setarc(arc, c.set, qvg_attr_cost, NAN));
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setarc(arc, c.set, qvg_attr_capacity, 1.5));
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setarc(arc, c.set, qvg_attr_capacity, -1));
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setarc(arc, c.set, 61, 1));
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setnode(gm->qvg_node(c.set, 0), c.set, qvg_attr_supply, 0.5));
    EXPECT_EQ(qvgst_badvalue, gm->qvg_setparam(c.graph, 999, 1));
    EXPECT_EQ(nullptr, gm->qvg_addarc(c.set, -1, 1, &status));
    EXPECT_EQ(qvgst_badvalue, status);
    // An unset attribute reads as the value the caller gives.
    EXPECT_EQ(7.0, gm->qvg_getarc(arc, c.set, qvg_attr_cost, 7.0));
    // Handles the modules did not make, or of another arc set.
    int dummy = 0;
    auto *stranger = reinterpret_cast<qvgarcset *>(&dummy);
    EXPECT_EQ(nullptr, gm->qvg_addarc(stranger, 0, 1, &status));
    EXPECT_EQ(qvgst_badhandle, status);
    EXPECT_EQ(qvgst_badhandle, gm->qvg_setarc(arc, stranger, qvg_attr_cost, 1));
    qvgarcset *other = gm->qvg_arcset(c.graph, 0, &status);
    EXPECT_EQ(qvgst_badhandle, gm->qvg_setarc(arc, other, qvg_attr_cost, 1));
    int64_t tail = -1, head = -1;
    EXPECT_EQ(qvgst_badhandle, gm->qvg_arcends(reinterpret_cast<qvgarc *>(&dummy), &tail, &head));
    EXPECT_TRUE(std::isnan(gm->qvg_getarc(reinterpret_cast<qvgarc *>(&dummy), c.set, qvg_attr_cost, 1)));
    // An arc handle past the end of its set.
    qvgarc *next = gm->qvg_addarc(other, 0, 1, &status);
    gm->qvg_freeset(other);
    EXPECT_EQ(qvgst_badhandle, gm->qvg_arcends(next, &tail, &head));
    EXPECT_EQ(qvgst_badhandle, c.fm->qvf_solve(c.solver, other));
    zpool fake{};  // a pool record the host did not make
    EXPECT_EQ(qvgst_badhandle, gm->qvg_attachpool(c.lib, &fake));
    // Results before a solve, unknown items, options and kinds.
    int32_t state = -1;
    EXPECT_EQ(qvgst_nosolution, c.fm->qvf_getint(c.solver, qvf_item_state, &state));
    EXPECT_EQ(qvgst_badvalue, c.fm->qvf_getint(c.solver, 701, &state));
    EXPECT_EQ(qvgst_badvalue, c.fm->qvf_option(c.solver, qvf_option_pivot, 5));
    EXPECT_EQ(qvgst_badvalue, c.fm->qvf_option(c.solver, 101, 1));
    EXPECT_EQ(nullptr, c.fm->qvf_solver(c.fm, 2, 0, &status));
    EXPECT_EQ(qvgst_badvalue, status);
    // A buffer smaller than the solution is refused.
    ASSERT_EQ(0u, gm->qvg_setarc(arc, c.set, qvg_attr_capacity, 1));
    c.build({}, {{0, 1}, {1, -1}});
    ASSERT_EQ(0u, c.solve());
    double flow[1] = {-1};
    EXPECT_EQ(qvgst_badbuffer, c.fm->qvf_reals(c.solver, qvf_item_flows, 0, flow));
    EXPECT_EQ(0u, c.fm->qvf_reals(c.solver, qvf_item_flows, 1, flow));
    EXPECT_EQ(1.0, flow[0]);
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FlowModules, WhatTheProcedureDoesNotFreeGoesWithTheStep) {
  TestHost t;
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    auto *gm = static_cast<qvgmodule *>(k->load(k, u"qvgraph", 7, nullptr));
    ASSERT_NE(nullptr, gm);
    uint32_t status = 0;
    qvglibrary *lib = gm->qvg_library(gm, 0, &status);
    qvggraph *g = gm->qvg_create(lib, &status);
    qvgarcset *set = gm->qvg_arcset(g, 0, &status);
    for (int i = 0; i < 1000; ++i) gm->qvg_addarc(set, i, 2000 + i, &status);
    EXPECT_EQ(0u, status);
  });
  EXPECT_FALSE(t.last_step().failed());
  t.run([] {});  // the step before it and all it held are gone; the sanitizer build checks
}

TEST(FlowSwitches, ForceTheStateToBeVerifiedOrAFailure) {
  TestHost t;
  const std::vector<FlowArc> arcs = {{0, 2, 1.0}, {1, 3, 2.0}};
  t.session().set_macro("_testflowverify", "1");
  t.run([&] {
    FlowClient c(qvf_kind_assignment);
    ASSERT_TRUE(c.build(arcs));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_verify, c.state());
    EXPECT_EQ(2u, c.solution().size());  // the solution is there to be checked
    EXPECT_DOUBLE_EQ(3.0, c.objective());
  });
  t.session().set_macro("_testflowverify", "0");
  t.session().set_macro("_testflowfail", "1");
  t.run([&] {
    FlowClient c(qvf_kind_mincost);
    ASSERT_TRUE(c.build(arcs, {{0, 1}, {2, -1}}));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_failed, c.state());
    EXPECT_TRUE(c.solution().empty());
  });
  t.session().set_macro("_testflowfail", "0");
  t.run([&] {
    FlowClient c(qvf_kind_assignment);
    ASSERT_TRUE(c.build(arcs));
    ASSERT_EQ(0u, c.solve());
    EXPECT_EQ(qvf_state_solved, c.state());
  });
}

TEST(FlowCostScale, PowersOfTwoThatKeepPathSumsInRange) {
  struct Case {
    double largest;
    int64_t nodes;
  };
  for (const Case k :
       {Case{1.0, 10}, Case{0.37, 80002}, Case{1e300, 3}, Case{1e-300, 3}, Case{123456.789, 1 << 30}, Case{0.5, 1}}) {
    const double s = zuv::flow::cost_scale(k.largest, k.nodes);
    int e = 0;
    EXPECT_EQ(0.5, std::frexp(s, &e)) << k.largest;  // a power of two
    const double room = std::ldexp(1.0, 58) / (static_cast<double>(k.nodes) + 1);
    EXPECT_LE(k.largest * s, room) << k.largest;
    EXPECT_TRUE(k.largest * s * 2 > room || std::isinf(s * 2)) << k.largest;  // the largest such
  }
  EXPECT_EQ(1.0, zuv::flow::cost_scale(0.0, 5));
}

TEST(FlowSize, AProblemBeyondTheSolversNumbersIsNamedBySize) {
  EXPECT_EQ("", zuv::flow::size_problem(60000000, 80000));
  EXPECT_EQ("a flow problem of 3000000000 arcs and 80000 nodes is larger than the solver can hold",
            zuv::flow::size_problem(3000000000, 80000));
  EXPECT_NE("", zuv::flow::size_problem(100, 1000000000));
}

}  // namespace
