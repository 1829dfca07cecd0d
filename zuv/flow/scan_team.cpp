/*
 * Wakes sleeping helpers for one task at a time: run publishes the task under the mutex and raises
 * generation_, serve compares that with the number it last saw, and the last helper to finish
 * wakes run.
 */
#include "zuv/flow/scan_team.h"

#include <system_error>

namespace zuv::flow {

ScanTeam::ScanTeam(int32_t helpers) {
  for (int32_t t = 1; t <= helpers; ++t) {
    try {
      helpers_.emplace_back([this, t] { serve(t); });
    } catch (const std::system_error &) {
      break;  // the threads made so far share the work
    }
  }
}

ScanTeam::~ScanTeam() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread &h : helpers_) h.join();
}

void ScanTeam::serve(int32_t t) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The test on generation_ lets a helper that was not yet waiting at the notify still find its
    // task.
    start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const std::function<void(int32_t)> *task = task_;
    lock.unlock();
    (*task)(t);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void ScanTeam::run(const std::function<void(int32_t)> &part) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task_ = &part;
    busy_ = static_cast<int32_t>(helpers_.size());
    ++generation_;
  }
  start_.notify_all();
  part(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
}

}  // namespace zuv::flow
