#include "zuv/threads/thread_state.h"

#include <vector>

#include "zuv/runtime/host.h"
#include "zuv/runtime/pool.h"
#include "zuv/threads/live_objects.h"

namespace zuv::threads {

ThreadState::ThreadState() : faults_(FaultSwitches::read(Host::current().session())) {}

// What is left is taken off its list one at a time, so that the end of a step allocates
// nothing: it comes also when memory has run out, and a destructor must not throw.
ThreadState::~ThreadState() {
  stop_workers();
  while (Worker *w = take_first(workers_)) {
    w->disown();
    delete w;
  }
  while (SyncObject *o = take_first(objects_)) {
    o->disown();
    o->release();
  }
  free_all_alive();
}

template <typename T>
T *ThreadState::take_first(std::unordered_set<T *> &set) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (set.empty()) return nullptr;
  T *first = *set.begin();
  set.erase(set.begin());
  return first;
}

SyncObject *ThreadState::make_object() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (++objects_made_ == faults_.nopoolobj) return nullptr;
  SyncObject *o = nullptr;
  try {
    o = new SyncObject(this);
    objects_.insert(o);
  } catch (const std::bad_alloc &) {
    if (o != nullptr) {
      o->disown();
      o->release();
    }
    return nullptr;
  }
  return o;
}

Worker *ThreadState::start_worker(const qvworkerspec &spec) {
  WorkerFault fault = WorkerFault::none;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++workers_started_;
    if (faults_.nostart && workers_started_ == (faults_.nth > 0 ? faults_.nth : 2)) return nullptr;
    if (!fault_given_ && faults_.worker != WorkerFault::none && workers_started_ >= faults_.nth) {
      fault = faults_.worker;
      fault_given_ = true;
    }
  }
  Worker *w = nullptr;
  try {
    w = new Worker(spec, fault, this);
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.reserve(workers_.size() + 1);  // so that stopping them allocates nothing
    workers_.insert(w);
  } catch (const std::bad_alloc &) {
    delete w;  // never started, and not listed
    return nullptr;
  }
  if (!w->start()) {
    w->release();
    return nullptr;
  }
  return w;
}

size_t ThreadState::live_objects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return objects_.size();
}

size_t ThreadState::live_workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workers_.size();
}

int64_t ThreadState::workers_asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workers_started_;
}

void ThreadState::tree_walked() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!faults_.merge || merge_armed_ || workers_.empty()) return;
    merge_armed_ = true;
  }
  Pool::fail_next_allocation_on_this_thread();
}

void ThreadState::forget(SyncObject *object) {
  std::lock_guard<std::mutex> lock(mutex_);
  objects_.erase(object);
}

void ThreadState::forget(Worker *worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  workers_.erase(worker);
}

void ThreadState::stop_workers() {
  // The lock is not held while a worker is joined (it may still ask for an object or start a
  // worker, which may move the list), so the workers are listed first, in room kept as they
  // started, and taken from the list one at a time under the lock.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.clear();
    stopping_.insert(stopping_.end(), workers_.begin(), workers_.end());
  }
  for (size_t i = 0;; ++i) {
    Worker *next = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (i >= stopping_.size()) break;
      next = stopping_[i];
    }
    next->stop();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_.clear();
}

ThreadState &thread_state() { return Host::current().require_step().state<ThreadState>(); }

}  // namespace zuv::threads
