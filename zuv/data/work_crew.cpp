#include "zuv/data/work_crew.h"

#include <algorithm>
#include <new>

#include "zuv/runtime/optional_thread.h"

namespace zuv {

WorkCrew::WorkCrew(int threads) {
  // A thread not to be had leaves the crew smaller, as the work comes out the same on any count.
  try {
    helpers_.reserve(static_cast<size_t>(std::max(0, threads - 1)));
  } catch (const std::bad_alloc &) {
    return;  // the caller's thread does the work alone
  }
  for (int i = 1; i < threads; ++i) {
    std::thread helper;
    if (!start_optional_thread(helper, [this] { help(); })) break;
    helpers_.push_back(std::move(helper));  // within the room reserved: it cannot throw
  }
}

WorkCrew::~WorkCrew() { stop(); }

void WorkCrew::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread &t : helpers_) t.join();
}

void WorkCrew::work_through() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const size_t i = next_++;
    lock.unlock();
    try {
      (*task_)(i);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      lock.unlock();
    }
    lock.lock();
    if (++finished_ == count_) done_.notify_all();
  }
}

void WorkCrew::help() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    work_through();
  }
}

void WorkCrew::run(size_t n, const std::function<void(size_t)> &task) {
  if (n == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = n;
    next_ = finished_ = 0;
    failure_ = nullptr;
    ++generation_;
  }
  if (n > 1) start_.notify_all();
  work_through();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ == count_; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace zuv
