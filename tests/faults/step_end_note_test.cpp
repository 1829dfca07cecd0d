// An allocation that fails on a thread other than the step's (a drawing, a data file's writer,
// the progress ticker) marks the running step as out of memory, while the step's own thread may
// be ending it: the mark reaches the step that runs, or none, never one that has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

// What every failed allocation does, on a thread of its own.
void note_from_another_thread() {
  std::thread([] { zuv::note_out_of_memory(); }).join();
}

const std::function<void()> kNothing = [] {};

TEST(StepEndNote, AFailedAllocationOnAnotherThreadMarksTheRunningStepAndNoStepThatHasEnded) {
  zuv::Host host;
  host.log().set_echo(false);
  zuv::Step during(1, "QUARNEL", "", 1), after(2, "QUARNEL", "", 1);
  host.run_step(during, std::function<void()>(note_from_another_thread));
  host.run_step(after, kNothing);
  note_from_another_thread();
  EXPECT_TRUE(during.ran_out_of_memory());
  EXPECT_FALSE(after.ran_out_of_memory());
  EXPECT_FALSE(during.failure().has_value());  // a mark alone fails nothing
}

// Steps begin and end while another thread notes all the time: each note finds a running step
// or none, also when the step ends between its finding and its marking (before, that was a
// write through a null step, SIGSEGV, or into a step already gone).
TEST(StepEndNote, NotesFromAnotherThreadWhileStepsEndReachOnlyRunningSteps) {
  zuv::Host host;
  host.log().set_echo(false);
  std::atomic<bool> done{false};
  std::thread noting([&] {
    while (!done.load(std::memory_order_relaxed)) zuv::note_out_of_memory();
  });
  constexpr int kSteps = 20000;
  int marked = 0;
  for (int i = 1; i <= kSteps; ++i) {
    zuv::Step step(i, "QUARNEL", "", 1);
    host.run_step(step, kNothing);
    if (step.ran_out_of_memory()) ++marked;
  }
  done.store(true);
  noting.join();
  EXPECT_GT(marked, 0) << "the notes never met a running step";
}

}  // namespace
