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

std::atomic<int> g_signal{0};
std::atomic<bool> g_reported{false};

}  // namespace

void request_stop(int signal) {
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
}

int stop_signal() { return g_signal.load(std::memory_order_acquire); }

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
  }
}

bool stop_reported() { return g_reported.load(); }
void set_stop_reported() { g_reported.store(true); }

void stop_if_asked() {
  const int signal = stop_signal();
  if (signal == 0) [[likely]]
    return;
  Host *host = Host::current_or_null();
  if (host == nullptr || host->step() == nullptr || threads::current_worker() != nullptr) return;
  if (!g_reported.exchange(true)) host->host_message("interrupted", {text_arg(signal_name(signal))});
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
