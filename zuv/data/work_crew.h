// A few threads that run the same task over the indices 0 .. n-1 and wait for all of them:
// the parts of a file are read side by side. With one thread the caller does all the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv {

class WorkCrew {
 public:
  explicit WorkCrew(int threads);
  ~WorkCrew();
  WorkCrew(const WorkCrew &) = delete;
  WorkCrew &operator=(const WorkCrew &) = delete;

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }
  // Calls task(i) once for every i below n, the caller's thread among the crew's; returns
  // when all are done. The first exception a task threw is thrown again here.
  void run(size_t n, const std::function<void(size_t)> &task);

 private:
  void stop();  // ends and joins the helpers
  void help();
  void work_through();  // takes indices until none is left; holds no lock on entry

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(size_t)> *task_ = nullptr;
  size_t count_ = 0, next_ = 0, finished_ = 0;
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace zuv
