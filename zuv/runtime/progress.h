// The progress line of a run: the step that runs, the phase of its BY group (host/progress.h),
// how far the phase is where that is counted (for a phase that works in rounds: the round, what
// it is doing, how far that is or for how long it has run, and the arcs held), and the seconds
// since the step began. It shows once a phase has lasted about a second, is redrawn once a
// second by a ticker thread of its own, and goes when the step ends. It is drawn through the
// log (Log::show_status), on standard error alone, so log.txt never holds it; a run decides
// whether to show it at all (a terminal, --progress, --no-progress). What a step computes
// never depends on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/progress.h"
#include "zuv/runtime/log.h"

namespace zuv {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Progress(Log &log) : log_(log) {}
  ~Progress();  // stops the ticker
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Turns the line on, starting the ticker, or off (the default). Phases are followed either
  // way, so the test pause points of phases work without a line.
  void enable(bool on);

  void begin_step(int index, const std::string &proc);
  void end_step();  // takes the line away

  // A phase begins; the phase already running only takes the counts (total 0: none), so that
  // its clock goes on. True when a phase began. For the step's own thread, which alone
  // changes the phase.
  bool enter(int32_t phase, int64_t done, int64_t total);
  // The counts of the phase, if it is the phase running: for threads that report on work of a
  // phase that the step's own thread may have left meanwhile.
  void advance(int32_t phase, int64_t done, int64_t total);
  // The round of a phase that works in rounds (round 0: an activity outside rounds, as a
  // single solve); the phase begins first when it is not the one running. True when a phase
  // began. For the step's own thread. A new round or activity starts the activity's clock,
  // which an activity without a total shows.
  bool round(int32_t phase, const qvround &round);
  // Adds to the done count of the phase (or of its round's activity) if it is the phase
  // running; without a lock, for any thread doing the phase's work.
  void add(int32_t phase, int64_t done);

  // The graphs of the step as its graph files hear of them: each graph made gets the next
  // number, and is done once drawn or known not to be drawn. The graphs phase that the
  // module begins with the total of the group's graphs counts the graphs made since then that
  // are done; graphs made before it (another group's, still drawing) count nothing of it.
  int64_t graph_made();            // the number of the graph; the step's own thread
  void graph_done(int64_t graph);  // any thread
  // At the step's end, with drawings left: the graphs phase over every graph of the step, or
  // the one running with its total as the graphs it made, should fewer come than announced.
  void graphs_left();

  // What the line shows, without the times.
  struct Snapshot {
    int32_t phase = 0, round = 0, activity = 0, unit = 0;
    int64_t done = 0, total = 0, arcs = 0;
  };
  Snapshot snapshot() const;
  // For tests: called with the snapshot after every change of the phase or its counts, on the
  // thread that made it; an empty function ends it.
  void observe(std::function<void(const Snapshot &)> observer);

  // The line as it would be drawn now; empty between steps.
  std::string text(Clock::time_point now) const;

 private:
  std::string text_locked(Clock::time_point now) const;
  Snapshot snapshot_locked() const;
  void tell_observer();
  void tick();
  void stop_ticker();

  Log &log_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool on_ = false, stopping_ = false, shown_ = false;
  int step_ = 0;  // 0 between steps
  std::string proc_;
  // Changed under the lock; atomic so that the step's thread can count in the phase it is in
  // without taking the lock for every unit.
  std::atomic<int32_t> phase_{0};
  std::atomic<int64_t> done_{0}, total_{0};
  // What the phase is doing (0: nothing named, the phase's own counts) and, set with it under
  // the lock, its round (0: none) and what its counts count.
  std::atomic<int32_t> activity_{0};
  int32_t round_ = 0, unit_ = 0;
  int64_t arcs_ = 0;
  // The step's graphs made and done, and the first graph of the graphs phase running.
  int64_t graphs_made_ = 0, graphs_done_ = 0, graphs_from_ = 0;
  Clock::time_point step_start_, phase_start_, activity_start_, drawn_at_;
  std::function<void(const Snapshot &)> observer_;
  std::atomic<bool> observed_{false};
  std::thread ticker_;
};

// The name of a phase as the line shows it ("matching"), and as a test pause point names it.
const char *phase_name(int32_t phase);

}  // namespace zuv
