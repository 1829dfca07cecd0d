// What the progress line says as a step goes through its phases: the phase the step's thread
// entered last, its counts, and the seconds since the step began.
#include <gtest/gtest.h>

#include <vector>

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
      {qvphase_graphs, 2, 7, true, "step 3 QUARNEL: graphs, 0 of 7 drawn, 12 s"},  // counted by the host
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

// A phase that works in rounds: the round, what it is doing with its own count (or, when that
// cannot be counted, for how long it has run) and the arcs held; a plain count of the phase
// ends the round's line, and a new phase starts without one.
TEST(ProgressText, NamesTheRoundItsActivityAndTheArcsHeld) {
  zuv::Log log;
  log.set_echo(false);
  Progress progress(log);
  progress.begin_step(1, "QUARNEL");
  const auto later = [] { return Progress::Clock::now() + std::chrono::milliseconds(40600); };
  struct Case {
    qvround round;
    int64_t added;  // then added through add(), as the workers of a round do
    const char *shown;
  } cases[] = {
      {{1, qvactivity_pricing, qvunit_pairs, 0, 0, 2160000, 0},
       0,
       "step 1 QUARNEL: matching, round 1, pricing, 0 of 2,160,000 pairs, 40 s"},
      {{1, qvactivity_pricing, qvunit_pairs, 0, 5000, 2160000, 0},
       1250,
       "step 1 QUARNEL: matching, round 1, pricing, 6,250 of 2,160,000 pairs, 40 s"},
      {{1, qvactivity_solving, qvunit_none, 0, 0, 0, 318000},
       0,
       "step 1 QUARNEL: matching, round 1, solving for 40 s, 318,000 arcs held, 40 s"},
      {{2, qvactivity_pricing, qvunit_treated, 0, 12, 31706, 318000},
       0,
       "step 1 QUARNEL: matching, round 2, pricing, 12 of 31,706 treated units, 318,000 arcs held, 40 s"},
      // An uncounted activity's unit says nothing; outside rounds the round is not named.
      {{0, qvactivity_solving, qvunit_pairs, 0, 7, 0, 90},
       0,
       "step 1 QUARNEL: matching, solving for 40 s, 90 arcs held, 40 s"},
  };
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(first, progress.round(qvphase_matching, c.round)) << "only the first begins the phase";
    first = false;
    if (c.added != 0) progress.add(qvphase_matching, c.added);
    EXPECT_EQ(c.shown, progress.text(later()));
  }
  progress.add(qvphase_balance, 5);  // not the phase running: nothing changes
  EXPECT_EQ("step 1 QUARNEL: matching, solving for 40 s, 90 arcs held, 40 s", progress.text(later()));

  EXPECT_FALSE(progress.enter(qvphase_matching, 3, 9));
  EXPECT_EQ("step 1 QUARNEL: matching, 3 of 9 treated units, 40 s", progress.text(later()));
  progress.round(qvphase_matching, {3, qvactivity_solving, qvunit_none, 0, 0, 0, 5});
  EXPECT_TRUE(progress.enter(qvphase_balance, 0, 0));
  EXPECT_EQ("step 1 QUARNEL: balance, 40 s", progress.text(later()));
  EXPECT_TRUE(progress.round(qvphase_matching, {1, qvactivity_solving, qvunit_none, 0, 0, 0, 5}));
  progress.end_step();
  EXPECT_FALSE(progress.round(qvphase_matching, {2, qvactivity_solving, qvunit_none, 0, 0, 0, 5}));
  EXPECT_EQ("", progress.text(later()));
}

// The graphs phase counts, of the total the module announced for its group, the group's graphs
// as they are done; a graph made before it began (the last group's, still drawing) counts
// nothing of it. At the step's end the drawings left are a phase of their own, over every graph
// of the step, and a phase that made fewer graphs than announced ends at what it made.
TEST(ProgressText, CountsTheGraphsOfTheGroupAgainstATotalFixedFromTheStart) {
  zuv::Log log;
  log.set_echo(false);
  Progress progress(log);
  std::vector<Progress::Snapshot> seen;
  progress.observe([&](const Progress::Snapshot &now) {
    if (now.phase == qvphase_graphs) seen.push_back(now);
  });
  progress.begin_step(1, "QUARNEL");
  const auto later = [] { return Progress::Clock::now() + std::chrono::milliseconds(3000); };
  EXPECT_EQ(0, progress.graph_made());  // before any graphs phase
  progress.enter(qvphase_graphs, 0, 3);
  progress.graph_done(0);
  EXPECT_EQ("step 1 QUARNEL: graphs, 0 of 3 drawn, 3 s", progress.text(later()));
  const int64_t first = progress.graph_made();
  progress.graph_made();
  progress.graph_made();
  progress.graph_done(first);
  EXPECT_EQ("step 1 QUARNEL: graphs, 1 of 3 drawn, 3 s", progress.text(later()));
  progress.enter(qvphase_graphs, 0, 3);  // said again: the count stays
  EXPECT_EQ("step 1 QUARNEL: graphs, 1 of 3 drawn, 3 s", progress.text(later()));
  progress.graph_done(first + 2);  // one without a drawing is done before the one drawing
  progress.graph_done(first + 1);
  EXPECT_EQ("step 1 QUARNEL: graphs, 3 of 3 drawn, 3 s", progress.text(later()));
  progress.enter(qvphase_writing, 0, 0);
  progress.graphs_left();
  EXPECT_EQ("step 1 QUARNEL: writing, 3 s", progress.text(later())) << "nothing left to draw";
  ASSERT_FALSE(seen.empty());
  for (const Progress::Snapshot &s : seen) EXPECT_EQ(3, s.total);
  EXPECT_EQ(3, seen.back().done);

  // A second group: its phase announces 2; one drawing is left when the step ends.
  progress.enter(qvphase_reading, 0, 0);
  progress.enter(qvphase_graphs, 0, 2);
  const int64_t second = progress.graph_made();
  progress.graph_made();
  progress.graph_done(second);
  progress.enter(qvphase_writing, 0, 0);
  progress.graph_done(second + 1);  // drawn after the group went on: nothing of the writing
  EXPECT_EQ("step 1 QUARNEL: writing, 3 s", progress.text(later()));
  const int64_t third = progress.graph_made();  // made outside a graphs phase
  progress.graphs_left();
  EXPECT_EQ("step 1 QUARNEL: graphs, 6 of 7 drawn, 3 s", progress.text(later()));
  progress.graph_done(third);
  EXPECT_EQ("step 1 QUARNEL: graphs, 7 of 7 drawn, 3 s", progress.text(later()));

  // Fewer graphs than announced (a plot given up): the total becomes what was made.
  progress.enter(qvphase_reading, 0, 0);
  progress.enter(qvphase_graphs, 0, 4);
  progress.graph_made();
  progress.graphs_left();
  EXPECT_EQ("step 1 QUARNEL: graphs, 0 of 1 drawn, 3 s", progress.text(later()));
  progress.end_step();
}

// What a test of a phase's counts sees: every change, in order, on the thread that made it.
TEST(ProgressText, TellsAnObserverOfEveryChange) {
  zuv::Log log;
  log.set_echo(false);
  Progress progress(log);
  std::vector<Progress::Snapshot> seen;
  progress.observe([&](const Progress::Snapshot &now) { seen.push_back(now); });
  progress.begin_step(1, "QUARNEL");
  progress.enter(qvphase_matching, 0, 0);
  progress.round(qvphase_matching, {2, qvactivity_pricing, qvunit_pairs, 0, 10, 100, 40});
  progress.add(qvphase_matching, 15);
  progress.observe({});
  progress.add(qvphase_matching, 1);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(qvphase_matching, seen[0].phase);
  EXPECT_EQ(0, seen[0].activity);
  EXPECT_EQ(2, seen[1].round);
  EXPECT_EQ(qvactivity_pricing, seen[1].activity);
  EXPECT_EQ(qvunit_pairs, seen[1].unit);
  EXPECT_EQ(10, seen[1].done);
  EXPECT_EQ(100, seen[1].total);
  EXPECT_EQ(40, seen[1].arcs);
  EXPECT_EQ(25, seen[2].done);
  EXPECT_EQ(26, progress.snapshot().done);
}

}  // namespace
