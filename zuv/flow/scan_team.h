// Threads that share one task of a solve: the caller hands each thread one part and waits until
// every part is done. Between tasks the helpers sleep; they end with the team.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv::flow {

class ScanTeam {
 public:
  // Up to `helpers` threads beside the caller's; fewer where the system gives fewer.
  explicit ScanTeam(int32_t helpers);
  ~ScanTeam();
  ScanTeam(const ScanTeam &) = delete;
  ScanTeam &operator=(const ScanTeam &) = delete;

  int32_t threads() const { return static_cast<int32_t>(helpers_.size()) + 1; }
  // Runs part(t) for t = 0 .. threads() - 1, part 0 on the calling thread, and returns once all
  // have returned. A part must not throw.
  void run(const std::function<void(int32_t)> &part);

 private:
  void serve(int32_t t);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int32_t)> *task_ = nullptr;
  uint64_t generation_ = 0;  // tasks handed out
  int32_t busy_ = 0;         // helpers still on the task
  bool stopping_ = false;
};

}  // namespace zuv::flow
