// The state each service family keeps for a step: one per kind, told of the step's end
// oldest first, released newest first, and none carried into the next step.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "host/failure.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

std::vector<std::string> g_events;

template <char Name>
struct Recorder : zuv::StepState {
  int uses = 0;
  Recorder() { g_events.push_back(std::string("made ") + Name); }
  ~Recorder() override { g_events.push_back(std::string("released ") + Name); }
  void step_ended(zuv::Step &) override { g_events.push_back(std::string("ended ") + Name); }
};

using A = Recorder<'A'>;
using B = Recorder<'B'>;
using C = Recorder<'C'>;

TEST(StepState, EachKindIsMadeOnceEndedOldestFirstAndReleasedNewestFirst) {
  g_events.clear();
  {
    zuv::Step step(1, "TEST", "", 1);
    EXPECT_EQ(nullptr, step.find_state<A>());
    // Made in the order B, A, C; asking again gives the same object.
    ++step.state<B>().uses;
    ++step.state<A>().uses;
    ++step.state<B>().uses;
    ++step.state<C>().uses;
    EXPECT_EQ(2, step.state<B>().uses);
    EXPECT_EQ(1, step.state<A>().uses);
    EXPECT_EQ(&step.state<C>(), step.find_state<C>());
    for (size_t i = 0; i < step.state_count(); ++i) step.end_state(i);
  }
  const std::vector<std::string> expected = {"made B",  "made A",     "made C",     "ended B",   "ended A",
                                             "ended C", "released C", "released A", "released B"};
  EXPECT_EQ(expected, g_events);

  // A new step starts with none, whatever the one before made.
  g_events.clear();
  zuv::Step next(2, "TEST", "", 1);
  EXPECT_EQ(nullptr, next.find_state<A>());
  EXPECT_EQ(nullptr, next.find_state<C>());
  EXPECT_EQ(0, next.state<C>().uses);
  EXPECT_EQ(nullptr, next.find_state<B>());
  EXPECT_EQ(std::vector<std::string>{"made C"}, g_events);
}

// A family whose end runs out of memory fails the step; those after it still hear of the end,
// of a step that has failed (so that, say, output data sets are not delivered).
struct FailsAtTheEnd : zuv::StepState {
  void step_ended(zuv::Step &) override { throw std::bad_alloc(); }
};
struct HearsTheEnd : zuv::StepState {
  bool heard = false, step_failed = false;
  void step_ended(zuv::Step &step) override {
    heard = true;
    step_failed = step.failed();
  }
};

TEST(StepState, FamiliesAfterOneWhoseEndFailsStillHearOfTheFailedStep) {
  zuv::test::TestHost t;
  HearsTheEnd *after = nullptr;
  t.run([&] {
    zuv::Step &step = zuv::Host::current().require_step();
    step.state<FailsAtTheEnd>();
    after = &step.state<HearsTheEnd>();
  });
  ASSERT_NE(nullptr, after);  // the step is kept until the next one
  EXPECT_TRUE(after->heard);
  EXPECT_TRUE(after->step_failed);
  EXPECT_EQ(qvrc_nomem, t.last_step().failure().value_or(0));
}

}  // namespace
