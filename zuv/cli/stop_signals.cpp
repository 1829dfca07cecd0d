#include "zuv/cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/temporary_files.h"

namespace zuv {
namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int next_signal(const sigset_t &set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  return sig;
}

void watch() {
  const sigset_t set = stop_set();
  request_stop(next_signal(set));
  const int second = next_signal(set);
  temporary_files::remove_all_and_hold();
  erase_status_line_at_exit();
  ::signal(second, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(second);
  _exit(128 + second);
}

}  // namespace

void watch_stop_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(watch).detach();
}

}  // namespace zuv
