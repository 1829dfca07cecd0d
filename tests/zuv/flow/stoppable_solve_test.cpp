// A solve on a thread of its own: its answer when it ends, and when the caller stops waiting,
// the arc set kept alive for the solve that still reads it (the sanitizers see a set freed
// too soon) and gone from the step's objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "zuv/flow/stoppable_solve.h"

namespace {

using zuv::flow::ArcSet;
using zuv::flow::FlowAnswer;
using zuv::flow::FlowObjects;
using zuv::flow::solve_stoppably;

struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stop") {}
};

TEST(StoppableSolve, ASolveThatEndsGivesItsAnswerAndLeavesTheSet) {
  FlowObjects objects;
  ArcSet *set = objects.make<ArcSet>();
  ASSERT_NE(nullptr, set);
  set->arcs.add(0, 1);
  int polls = 0;
  const FlowAnswer answer = solve_stoppably(
      objects, set,
      [](ArcSet &arcs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        FlowAnswer a;
        a.arcs = arcs.arcs.size();
        a.objective = 7;
        return a;
      },
      [&] { ++polls; });
  EXPECT_EQ(1, answer.arcs);
  EXPECT_EQ(7, answer.objective);
  EXPECT_GE(polls, 1);
  EXPECT_EQ(set, objects.find<ArcSet>(set));
}

TEST(StoppableSolve, AStopLeavesTheSolveRunningOnItsOwnSet) {
  FlowObjects objects;
  ArcSet *set = objects.make<ArcSet>();
  ASSERT_NE(nullptr, set);
  for (int64_t i = 0; i < 1000; ++i) set->arcs.add(i, 1000 + i);
  auto go_on = std::make_shared<std::atomic<bool>>(false);
  auto read = std::make_shared<std::atomic<int64_t>>(-1);
  EXPECT_THROW(solve_stoppably(
                   objects, set,
                   [go_on, read](ArcSet &arcs) {
                     while (!go_on->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     // Read after the caller has gone: the set must still be there.
                     int64_t nodes = 0;
                     for (int64_t a = 0; a < arcs.arcs.size(); ++a) nodes += arcs.arcs.number(a) >= 0;
                     read->store(arcs.arcs.size() + nodes);
                     return FlowAnswer{};
                   },
                   [] { throw Stop(); }),
               Stop);
  EXPECT_EQ(nullptr, objects.find<ArcSet>(set));
  go_on->store(true);
  for (int i = 0; i < 400 && read->load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(2000, read->load());
}

}  // namespace
