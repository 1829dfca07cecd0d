// Worker threads behind qvk_worker and the host object of each worker thread.
//
// A worker runs the module's start routine on a std::thread. Its host object (what qvk_lookup
// answers on that thread) waits for synchronisation objects and keeps the error handlers the
// worker registers. A host service that fails on a worker thread does not end the step: it
// calls the newest handler, whose resume throws qvresume back to the worker's recovery point.
// Whatever escapes the start routine ends the worker, and its end object carries the status.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/threads.h"
#include "zuv/threads/sync_object.h"

namespace zuv::threads {

class Worker;

// Faults a test switch can plant in one worker.
enum class WorkerFault { none, start, pass, nomem };

class ThreadObject {
 public:
  explicit ThreadObject(Worker *worker);
  qvthreadobj *record() { return &record_; }
  static ThreadObject *from(const void *record);

  void *register_handler(qvthrhandler handler, void *arg);
  void unregister(void *registration);
  // Calls the newest handler; returns when it does not resume (or there is none).
  void call_handler(int32_t number, void *detail);
  uint32_t wait(int32_t count, void *objects, int64_t *index, uint8_t waitall, int32_t timeout);

  Worker *worker() const { return worker_; }

 private:
  struct Registration {
    qvthrhandler handler;
    void *arg;
  };
  qvthreadobj record_;  // first member
  uint64_t magic_;
  Worker *worker_;
  std::vector<std::unique_ptr<Registration>> handlers_;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<ThreadObject>);

// Keeps the workers of a step.
class WorkerOwner {
 public:
  virtual void forget(Worker *worker) = 0;

 protected:
  ~WorkerOwner() = default;
};

class Worker {
 public:
  Worker(const qvworkerspec &spec, WorkerFault fault, WorkerOwner *owner);
  ~Worker();
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  qvworker *record() { return &record_; }
  static Worker *from(const void *record);
  static Worker *live(const void *record);  // null when it is no live worker; takes a lock

  // Starts the thread; false when it could not be made.
  bool start();
  // Ends the worker's waits for good and joins its thread.
  void stop();
  void release();
  void disown() { owner_ = nullptr; }

  bool cancelled() const { return cancel_.load(std::memory_order_acquire); }
  const std::atomic<bool> *cancel_flag() const { return &cancel_; }
  WorkerFault fault() const { return fault_; }
  ThreadObject &object() { return object_; }
  // True once for the planted fault: the caller then fails as the fault says.
  bool take_fault(WorkerFault kind);

 private:
  void run();

  qvworker record_;  // first member
  uint64_t magic_;
  qvworkerspec spec_;
  WorkerFault fault_;
  bool fault_used_ = false;
  WorkerOwner *owner_;
  ThreadObject object_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

static_assert(std::is_standard_layout_v<Worker>);  // as ThreadObject

// The worker whose thread this is; null on every other thread.
Worker *current_worker();

// A host service has failed on a worker thread: the worker's handler is called, and when it
// does not resume, the worker ends with qvst_kernel_failed on its end object.
[[noreturn]] void fail_in_worker(int32_t number, void *detail = nullptr);

// A host service was used in a way it cannot go on with: on a worker thread as fail_in_worker,
// otherwise the step ends with an internal-problem message naming what.
[[noreturn]] void service_failed(int32_t number, const char *what);

}  // namespace zuv::threads
