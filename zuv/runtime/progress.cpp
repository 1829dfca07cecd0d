/*
 * Keeps the state of the running step and its phase and draws it as one status line. The step's
 * thread moves the state on through begin_step, enter, round and end_step, other threads report
 * counts, and tick, on a thread of its own, turns the state into text for the log. mutex_ guards
 * the state; the phase, activity and counts are also atomic, so that enter and add can update
 * counts without it. Methods that take the lock release it before they call tell_observer, which
 * takes it again.
 */
#include "zuv/runtime/progress.h"

#include <algorithm>

#include "host/progress.h"
#include "zuv/runtime/optional_thread.h"

namespace zuv {
namespace {

// A phase shows once it has run this long; the line is redrawn as often.
constexpr auto kShowAfter = std::chrono::seconds(1);
// How often the ticker looks, so that a line shows soon after a phase's first second.
constexpr auto kLook = std::chrono::milliseconds(250);

std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // with 6 left and one with 3 left, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// What the counts of a phase count.
const char *counted(int32_t phase) {
  switch (phase) {
    case qvphase_matching: return " treated units";
    case qvphase_graphs: return " drawn";
    default: return "";
  }
}

// What a round of a phase is doing, and what its counts count.
const char *activity_name(int32_t activity) {
  switch (activity) {
    case qvactivity_pricing: return "pricing";
    case qvactivity_solving: return "solving";
    default: return "working";
  }
}

const char *unit_name(int32_t unit) {
  switch (unit) {
    case qvunit_treated: return " treated units";
    case qvunit_pairs: return " pairs";
    default: return "";
  }
}

std::string whole_seconds(Progress::Clock::duration d) {
  return grouped(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

const char *phase_name(int32_t phase) {
  switch (phase) {
    case qvphase_reading: return "reading";
    case qvphase_fitting: return "fitting";
    case qvphase_matching: return "matching";
    case qvphase_balance: return "balance";
    case qvphase_graphs: return "graphs";
    case qvphase_writing: return "writing";
    default: return "working";
  }
}

// The ticker must be joined before the members go: it uses them, and destroying a joinable
// std::thread ends the program.
Progress::~Progress() { stop_ticker(); }

void Progress::enable(bool on) {
  if (!on) {
    stop_ticker();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_) return;
  // Cleared so that the line can be turned on again after a stop. The new ticker waits in tick()
  // for the lock held here, so it sees on_ already set.
  stopping_ = false;
  // No thread to be had: the run goes on without the line.
  on_ = start_optional_thread(ticker_, [this] { tick(); });
}

void Progress::stop_ticker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!on_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the lock, because the ticker needs it to wake up and see stopping_. Only after
  // the join is it certain that no further line is drawn over the cleared status.
  ticker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  on_ = false;
  if (shown_) log_.show_status("");
  shown_ = false;
}

void Progress::begin_step(int index, const std::string &proc) {
  std::lock_guard<std::mutex> lock(mutex_);
  proc_ = proc;  // first: a copy that finds no memory leaves no step begun
  step_ = index;
  phase_ = qvphase_reading;
  activity_ = 0;
  done_ = total_ = 0;
  graphs_made_ = graphs_done_ = graphs_from_ = 0;
  step_start_ = phase_start_ = Clock::now();
}

void Progress::end_step() {
  std::lock_guard<std::mutex> lock(mutex_);
  step_ = 0;
  phase_ = 0;
  activity_ = 0;
  // Under the lock, so that the ticker cannot draw the step's line again after it went.
  if (shown_) log_.show_status("");
  shown_ = false;
}

bool Progress::enter(int32_t phase, int64_t done, int64_t total) {
  // The phase running (0 between steps, never a phase) without a round only takes the counts;
  // the graphs phase counts its graphs itself.
  if (phase == phase_.load(std::memory_order_relaxed) && activity_.load(std::memory_order_relaxed) == 0 &&
      phase != qvphase_graphs) {
    // No lock is needed, since only the step's own thread changes the phase and this is that
    // thread.
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    tell_observer();
    return false;
  }
  bool began = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step_ == 0) return false;
    if (phase != phase_) {
      phase_ = phase;
      phase_start_ = Clock::now();
      began = true;
      if (phase == qvphase_graphs) {
        // Graphs numbered below this belong to earlier work. With 3 made before, the phase starts
        // at number 3: graph_done(2) raises only graphs_done_, while graph_done(3) also raises
        // done_ to 1.
        graphs_from_ = graphs_made_;
        done_ = 0;
      }
    }
    if (phase != qvphase_graphs) done_ = done;
    total_ = total;
    activity_ = 0;
  }
  tell_observer();
  return began;
}

int64_t Progress::graph_made() {
  std::lock_guard<std::mutex> lock(mutex_);
  return graphs_made_++;
}

void Progress::graph_done(int64_t graph) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++graphs_done_;
    if (step_ == 0 || phase_ != qvphase_graphs || graph < graphs_from_) return;
    ++done_;
  }
  tell_observer();
}

void Progress::graphs_left() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step_ == 0 || graphs_done_ >= graphs_made_) return;
    if (phase_ == qvphase_graphs) {
      // Announced 5 but made 3: the total drops to 3, so the count can reach its end.
      total_ = std::min<int64_t>(total_, graphs_made_ - graphs_from_);
    } else {
      phase_ = qvphase_graphs;
      activity_ = 0;
      phase_start_ = Clock::now();
      // Starting from 0 makes every graph of the step count, including those already done: 7 made
      // and 4 done shows 4 of 7, and each later graph_done adds one.
      graphs_from_ = 0;
      done_ = graphs_done_;
      total_ = graphs_made_;
    }
  }
  tell_observer();
}

void Progress::advance(int32_t phase, int64_t done, int64_t total) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A report that comes after its phase was left is dropped, so it cannot overwrite the counts
    // of the next one.
    if (step_ == 0 || phase != phase_) return;
    done_ = done;
    total_ = total;
  }
  tell_observer();
}

bool Progress::round(int32_t phase, const qvround &r) {
  bool began = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step_ == 0) return false;
    const Clock::time_point now = Clock::now();
    if (phase != phase_) {
      phase_ = phase;
      phase_start_ = now;
      activity_ = 0;
      began = true;
    }
    // Compared before the new values are stored. Going from pricing to solving within one round
    // restarts this clock but not the phase's.
    if (began || r.round != round_ || r.activity != activity_) activity_start_ = now;
    round_ = r.round;
    activity_ = r.activity;
    unit_ = r.total > 0 ? r.unit : qvunit_none;
    done_ = r.done;
    total_ = r.total > 0 ? r.total : 0;
    arcs_ = r.arcs;
  }
  tell_observer();
  return began;
}

void Progress::add(int32_t phase, int64_t done) {
  if (phase != phase_.load(std::memory_order_relaxed)) return;
  done_.fetch_add(done, std::memory_order_relaxed);
  tell_observer();
}

Progress::Snapshot Progress::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return snapshot_locked();
}

Progress::Snapshot Progress::snapshot_locked() const {
  Snapshot now;
  now.phase = phase_.load(std::memory_order_relaxed);
  now.activity = activity_.load(std::memory_order_relaxed);
  // After a round ends these fields keep their last values, so they are copied only while an
  // activity is named and otherwise stay 0.
  if (now.activity != 0) {
    now.round = round_;
    now.unit = unit_;
    now.arcs = arcs_;
  }
  now.done = done_.load(std::memory_order_relaxed);
  now.total = total_.load(std::memory_order_relaxed);
  return now;
}

void Progress::observe(std::function<void(const Snapshot &)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
  observed_ = static_cast<bool>(observer_);
}

void Progress::tell_observer() {
  if (!observed_.load(std::memory_order_relaxed)) [[likely]]
    return;
  // The function is copied under the lock but called outside it, so an observer may itself call
  // snapshot() or text() without a deadlock.
  std::function<void(const Snapshot &)> observer;
  Snapshot now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
    now = snapshot_locked();
  }
  if (observer) observer(now);
}

std::string Progress::text(Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_locked(now);
}

std::string Progress::text_locked(Clock::time_point now) const {
  if (step_ == 0) return std::string();
  const int32_t phase = phase_.load(std::memory_order_relaxed);
  const int64_t done = done_.load(std::memory_order_relaxed), total = total_.load(std::memory_order_relaxed);
  // With every part present the line reads "step 2 X: matching, round 3, solving, 1,200 of 5,000
  // pairs, 40,000 arcs held, 12 s"; without a total the middle becomes "solving for 4 s". The
  // caller holds mutex_.
  std::string line = "step " + std::to_string(step_) + " " + proc_ + ": " + phase_name(phase);
  const std::string count = total > 0 ? ", " + grouped(done) + " of " + grouped(total) : std::string();
  const int32_t activity = activity_.load(std::memory_order_relaxed);
  if (activity != 0) {
    if (round_ > 0) line += ", round " + grouped(round_);
    line += std::string(", ") + activity_name(activity);
    // What cannot be counted says for how long it has run, never a count of something else.
    line += total > 0 ? count + unit_name(unit_) : " for " + whole_seconds(now - activity_start_);
    if (arcs_ > 0) line += ", " + grouped(arcs_) + " arcs held";
  } else if (total > 0) {
    line += count + counted(phase);
  }
  return line + ", " + whole_seconds(now - step_start_);
}

void Progress::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kLook);
    if (stopping_ || step_ == 0) continue;
    const Clock::time_point now = Clock::now();
    // The first drawing waits for the phase to last a second. Once shown, the line follows its own
    // last drawing instead, so a short phase after a long one appears too.
    const bool due = shown_ ? now - drawn_at_ >= kShowAfter : now - phase_start_ >= kShowAfter;
    if (!due) continue;
    try {
      log_.show_status(text_locked(now));
      shown_ = true;
      drawn_at_ = now;
    } catch (...) {
      // A line that cannot be made for want of memory is not drawn; the step goes on.
    }
  }
}

}  // namespace zuv
