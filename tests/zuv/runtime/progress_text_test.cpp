// What the progress line says as a step goes through its phases: the phase the step's thread
// entered last, its counts, and the seconds since the step began.
#include <gtest/gtest.h>

#include "host/progress.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/progress.h"

namespace {

using zuv::Progress;

TEST(ProgressText, NamesTheStepItsPhaseItsCountsAndItsSeconds) {
  zuv::Log log;
  log.set_echo(false);
  Progress progress(log);  // never enabled: no ticker, nothing drawn
  EXPECT_EQ("", progress.text(Progress::Clock::now()));
  EXPECT_FALSE(progress.enter(qvphase_fitting, 0, 0)) << "no step runs";

  progress.begin_step(3, "QUARNEL");
  const auto later = [] { return Progress::Clock::now() + std::chrono::milliseconds(12400); };
  EXPECT_EQ("step 3 QUARNEL: reading, 12 s", progress.text(later()));
  struct Case {
    int32_t phase;
    int64_t done, total;
    bool begins;
    const char *shown;
  } cases[] = {
      {qvphase_fitting, 0, 0, true, "step 3 QUARNEL: fitting, 12 s"},
      {qvphase_matching, 0, 0, true, "step 3 QUARNEL: matching, 12 s"},
      {qvphase_matching, 1204, 28486, false, "step 3 QUARNEL: matching, 1,204 of 28,486 treated units, 12 s"},
      {qvphase_matching, 999999, 1000000, false, "step 3 QUARNEL: matching, 999,999 of 1,000,000 treated units, 12 s"},
      {qvphase_balance, 0, 0, true, "step 3 QUARNEL: balance, 12 s"},
      {qvphase_graphs, 2, 7, true, "step 3 QUARNEL: graphs, 2 of 7 drawn, 12 s"},
      {qvphase_writing, 0, 0, true, "step 3 QUARNEL: writing, 12 s"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.begins, progress.enter(c.phase, c.done, c.total));
    EXPECT_EQ(c.shown, progress.text(later()));
  }
  // A drawing that ends after the step went on to write counts nothing of the writing.
  progress.advance(qvphase_graphs, 7, 7);
  EXPECT_EQ("step 3 QUARNEL: writing, 12 s", progress.text(later()));

  progress.end_step();
  EXPECT_EQ("", progress.text(later()));
  EXPECT_FALSE(progress.enter(qvphase_matching, 1, 2)) << "the step has ended";
  EXPECT_EQ("", progress.text(later()));
}

}  // namespace
