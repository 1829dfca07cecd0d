/*
 * Shares out chunk numbers from one atomic counter: the calling thread and the workers it starts
 * each take the next number until none is left. The task lives on the caller's stack, so
 * qrn_run_chunks joins its workers before it returns.
 */
#include "analysis/match/threads.h"

#include <atomic>

#include "base/globals.h"
#include "base/threadopt.h"
#include "host/hostrec.h"
#include "host/threads.h"

namespace {

struct Task {
  qrn_chunk_body body;
  void *context;
  int64_t chunks;
  std::atomic<int64_t> next{0};
  // Starts at 1 because the calling thread is 0; workers number themselves as they begin to run,
  // not in the order they were started.
  std::atomic<int32_t> threads{1};  // the thread numbers handed out so far
};

void take_chunks(Task &task, int32_t thread) {
  // Each thread's last take overshoots, so next ends above chunks; the comparison alone keeps body
  // within range.
  for (int64_t chunk = task.next++; chunk < task.chunks; chunk = task.next++) task.body(task.context, thread, chunk);
}

int32_t worker_entry(void *arg) {
  auto &task = *static_cast<Task *>(arg);
  take_chunks(task, task.threads++);
  return 0;
}

}  // namespace

extern "C" {

int32_t qrn_match_threads() {
  uint8_t on = 0;
  int32_t cpus = 1;
  zthreadopts(&on, &cpus);
  return on != 0 && cpus > 1 ? cpus : 1;
}

void qrn_run_chunks(int32_t threads, int64_t chunks, qrn_chunk_body body, void *context) {
  Task task;
  task.body = body;
  task.context = context;
  task.chunks = chunks;
  // Counts the caller too: 8 threads and 3 chunks give 3, so at most two workers start.
  const int64_t wanted = threads < chunks ? threads : chunks;
  constexpr int32_t kMostWorkers = 256;
  qvworker *workers[kMostWorkers];
  qvsyncobj *ends[kMostWorkers];
  int32_t started = 0;
  for (int64_t w = 1; w < wanted && started < kMostWorkers; ++w) {
    const qvsyncspec zero{};
    auto *end = static_cast<qvsyncobj *>(qrn_kernel->poolobj(qrn_kernel, &zero, 0, 0));
    if (end == nullptr) break;
    qvworkerspec plan{};
    plan.start = worker_entry;
    plan.arg = &task;
    plan.end = end;
    plan.flags = qvworker_stepowned;
    auto *worker = static_cast<qvworker *>(qrn_kernel->worker(qrn_kernel, &plan, 0, 0));
    if (worker == nullptr) {
      end->release(end);
      break;
    }
    workers[started] = worker;
    ends[started++] = end;
  }
  take_chunks(task, 0);
  // Releasing a worker joins its thread.
  for (int32_t w = 0; w < started; ++w) {
    workers[w]->release(workers[w]);
    ends[w]->release(ends[w]);
  }
}

}  // extern "C"
