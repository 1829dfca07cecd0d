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
// or none, also when the step ends between a note's finding it and marking it (the mark would
// then go through a null step, or into one already gone).
TEST(StepEndNote, NotesFromAnotherThreadWhileStepsEndReachOnlyRunningSteps) {
  zuv::Host host;
  host.log().set_echo(false);
  std::atomic<bool> noting{false}, done{false};
  std::thread other([&] {
    noting.store(true);
    while (!done.load(std::memory_order_relaxed)) zuv::note_out_of_memory();
  });
  while (!noting.load()) std::this_thread::yield();
  // Steps until a good many were marked, each one ended with the notes coming; the cap is
  // for a machine so loaded that the other thread hardly runs, where fewer steps meet a note
  // but a mark through a step that has ended would still crash.
  constexpr int kMarked = 5000, kMostSteps = 5000000;
  int steps = 0, marked = 0;
  for (; marked < kMarked && steps < kMostSteps; ++steps) {
    zuv::Step step(steps + 1, "QUARNEL", "", 1);
    host.run_step(step, kNothing);
    if (step.ran_out_of_memory()) ++marked;
  }
  done.store(true);
  other.join();
  EXPECT_GT(marked, 0) << "the notes met no step in " << steps << " steps";
}

}  // namespace
