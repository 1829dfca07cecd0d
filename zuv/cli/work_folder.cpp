#include "zuv/cli/work_folder.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace zuv {
namespace {

// Shared with the signal thread, which may outlive the run's objects: never destroyed.
struct Shared {
  std::mutex mutex;
  std::string path;  // empty once removed
};
Shared &shared() {
  static Shared *s = new Shared;
  return *s;
}

void remove_folder() {
  Shared &s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(s.path, ec);
  s.path.clear();
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits for SIGINT or SIGTERM, removes the folder, then lets the signal end the process as it
// would have.
void watch_signals() {
  const sigset_t set = ending_signals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  remove_folder();
  ::signal(sig, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

TemporaryWork::~TemporaryWork() { remove_folder(); }

bool TemporaryWork::create(std::string *path, std::string *why) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zuv-work-XXXXXX";
  *path = pattern;
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  *path = pattern;
  {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().path = pattern;
  }
  // Every thread started later inherits the mask, so only the watcher takes the signals.
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(watch_signals).detach();
  return true;
}

}  // namespace zuv
