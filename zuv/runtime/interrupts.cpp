/*
 * Keeps one process-wide stop request and turns it into the end of the running step. A request
 * only sets atomics; the step's own thread finds it later in stop_if_asked, reports it once and
 * throws. Closing the stops competes for the same atomic, so either a signal or the close wins.
 * The pause points hold a run at a named place until input arrives.
 */
#include "zuv/runtime/interrupts.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include "zuv/data/names.h"
#include "zuv/runtime/host.h"
#include "zuv/threads/worker.h"

namespace zuv {
namespace {

// The signal that asked the run to stop; 0 while none has, kClosed once the run closed its
// stops without one.
constexpr int kClosed = -1;
std::atomic<int> g_signal{0};
std::atomic<int> g_closed_stream{-1};  // the ClosedStream behind a SIGPIPE stop
std::atomic<bool> g_reported{false};

}  // namespace

// The first signal is kept: SIGTERM after SIGINT leaves SIGINT stored and still returns true. The
// result is false only once the stops are closed.
bool request_stop(int signal) {
  int none = 0;
  return g_signal.compare_exchange_strong(none, signal) || none != kClosed;
}

void request_stop_for_closed(ClosedStream stream) {
  int none = -1;
  // Stored before the signal, so a thread that sees this SIGPIPE also finds its stream.
  g_closed_stream.compare_exchange_strong(none, static_cast<int>(stream));
  request_stop(SIGPIPE);
}

int stop_signal() {
  const int signal = g_signal.load(std::memory_order_acquire);
  return signal > 0 ? signal : 0;
}

// Returns the signal that came first, or 0 when the stops are now closed, also on a repeated call.
int close_stops() {
  int none = 0;
  if (g_signal.compare_exchange_strong(none, kClosed)) return 0;
  return none > 0 ? none : 0;
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal " + std::to_string(signal);
  }
}

void report_stop() {
  const int signal = stop_signal();
  Host *host = Host::current_or_null();
  // The exchange comes last, so a call without a signal or host does not use up the single report.
  if (signal == 0 || host == nullptr || g_reported.exchange(true)) return;
  const int stream = g_closed_stream.load();
  if (signal == SIGPIPE && stream >= 0) {
    const bool output = stream == static_cast<int>(ClosedStream::output);
    host->host_message("streamclosed", {text_arg(output ? "standard output" : "standard error")});
  } else {
    host->host_message("interrupted", {text_arg(signal_name(signal))});
  }
}

void clear_stop_for_tests() {
  g_signal.store(0);
  g_closed_stream.store(-1);
  g_reported.store(false);
}

void stop_if_asked() {
  if (stop_signal() == 0) [[likely]]
    return;
  Host *host = Host::current_or_null();
  // Only the step's own thread may throw here, as Host::guarded catches StepAbort there and
  // finishes the step; workers simply carry on.
  if (host == nullptr || host->step() == nullptr || threads::current_worker() != nullptr) return;
  report_stop();
  throw StepAbort{kHostFailureCode};
}

bool pause_wanted(const char *point) {
  Host *host = Host::current_or_null();
  if (host == nullptr) return false;
  const auto wanted = host->session().macro("_testpause");
  return wanted && upper_ascii(*wanted) == upper_ascii(point);
}

void pause_point(const char *point) {
  if (pause_wanted(point)) pause_there(point);
}

void pause_there(const char *point) {
  Host *host = Host::current_or_null();
  if (host == nullptr) return;
  static std::mutex mutex;
  static std::set<std::string> reached;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Each point pauses once per process, whatever its letter case; later arrivals pass straight
    // through.
    if (!reached.insert(upper_ascii(point)).second) return;
  }
  host->log().terminal_line(std::string("zuv: paused at ") + point);
  pollfd in{STDIN_FILENO, POLLIN, 0};
  bool announced = false;
  while (true) {
    if (!announced && stop_signal() != 0) {
      announced = true;  // the test may now send a second signal, or let the run go on
      host->log().terminal_line("zuv: stop requested");
    }
    // The 20 ms timeout lets the loop notice a stop while no input comes; an interrupted poll just
    // tries again.
    const int ready = ::poll(&in, 1, 20);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      char byte;
      if ((in.revents & POLLIN) != 0) (void)!::read(STDIN_FILENO, &byte, 1);
      return;
    }
  }
}

}  // namespace zuv
