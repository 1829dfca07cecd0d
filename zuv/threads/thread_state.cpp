#include "zuv/threads/thread_state.h"

#include <vector>

#include "zuv/runtime/host.h"
#include "zuv/runtime/pool.h"
#include "zuv/threads/live_objects.h"

namespace zuv::threads {

ThreadState::ThreadState() : faults_(FaultSwitches::read(Host::current().session())) {}

ThreadState::~ThreadState() {
  stop_workers();
  std::vector<Worker *> workers(workers_.begin(), workers_.end());
  for (Worker *w : workers) {
    w->disown();
    delete w;
  }
  std::vector<SyncObject *> objects(objects_.begin(), objects_.end());
  for (SyncObject *o : objects) {
    o->disown();
    o->release();
  }
  free_all_alive();
}

SyncObject *ThreadState::make_object() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (++objects_made_ == faults_.nopoolobj) return nullptr;
  auto *o = new (std::nothrow) SyncObject(this);
  if (o != nullptr) objects_.insert(o);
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
  auto *w = new (std::nothrow) Worker(spec, fault, this);
  if (w == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.insert(w);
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
  std::vector<Worker *> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.assign(workers_.begin(), workers_.end());
  }
  for (Worker *w : workers) w->stop();
}

ThreadState &thread_state() { return Host::current().require_step().state<ThreadState>(); }

}  // namespace zuv::threads
