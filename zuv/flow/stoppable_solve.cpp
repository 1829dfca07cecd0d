#include "zuv/flow/stoppable_solve.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zuv::flow {
namespace {

constexpr std::chrono::milliseconds kPollEvery{50};

// What the solving thread and the caller share; the last of them to let go frees it.
struct Job {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  FlowAnswer answer;
  std::unique_ptr<FlowObject> abandoned;  // the arc set, once the caller has stopped waiting
};

}  // namespace

FlowAnswer solve_stoppably(FlowObjects &objects, ArcSet *set, std::function<FlowAnswer(ArcSet &)> solve,
                           const std::function<void()> &poll) {
  auto job = std::make_shared<Job>();
  std::thread solver;
  try {
    solver = std::thread([job, set, solve] {
      FlowAnswer answer = solve(*set);
      std::lock_guard<std::mutex> lock(job->mutex);
      job->answer = std::move(answer);
      job->done = true;
      job->finished.notify_all();
    });
  } catch (const std::system_error &) {
    return solve(*set);
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(job->mutex);
      if (job->finished.wait_for(lock, kPollEvery, [&] { return job->done; })) break;
    }
    try {
      poll();
    } catch (...) {
      // The thread still reads the arc set: it keeps it until it ends.
      job->abandoned = objects.take(set);
      solver.detach();
      throw;
    }
  }
  solver.join();
  return std::move(job->answer);
}

}  // namespace zuv::flow
