/*
 * Handles stop signals in an ordinary thread that waits with sigwait, not in a signal handler, so
 * it may take locks and remove files.
 */
#include "zuv/cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/temporary_files.h"

namespace zuv {
namespace {

// Signals this close to the first are the same request.
constexpr std::chrono::milliseconds kSameRequest{1000};

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

int next_signal(const sigset_t &set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  return sig;
}

[[noreturn]] void end_now(int signal, const sigset_t &set) {
  temporary_files::remove_all_and_hold();
  erase_status_line_at_exit();
  ::signal(signal, SIG_DFL);
  // The default action is back in place before the signal is unblocked, so raise ends the process
  // by the signal itself and the parent sees that in its wait status.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void watch() {
  const sigset_t set = stop_set();
  const int first = next_signal(set);
  if (!request_stop(first)) end_now(first, set);  // the results are written: nothing is left to stop
  const auto asked = std::chrono::steady_clock::now();
  // Time counts from the first signal, not the previous one: signals after 300 and 900 ms are
  // swallowed, one after 1000 ms ends the process.
  int later = next_signal(set);
  while (std::chrono::steady_clock::now() - asked < kSameRequest) later = next_signal(set);
  end_now(later, set);
}

}  // namespace

void watch_stop_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(watch).detach();
}

}  // namespace zuv
