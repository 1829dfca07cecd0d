// What the threaded machinery keeps for one step: the synchronisation objects and workers
// the module made, and the fault switches. When the step ends every worker is stopped and
// joined before the step's pools go, and what the module left is freed.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "zuv/runtime/step.h"
#include "zuv/threads/faults.h"
#include "zuv/threads/sync_object.h"
#include "zuv/threads/worker.h"

namespace zuv::threads {

class ThreadState : public StepState, public SyncOwner, public WorkerOwner {
 public:
  ThreadState();
  ~ThreadState() override;

  // Null when the object cannot be made (or a test switch says so).
  SyncObject *make_object();
  // Null when the thread cannot be started.
  Worker *start_worker(const qvworkerspec &spec);

  const FaultSwitches &faults() const { return faults_; }
  size_t live_objects() const;
  size_t live_workers() const;
  // Workers the step asked for, started or not.
  int64_t workers_asked() const;

  // The merge fault: armed once, when the procedure's thread walks a tree while workers live.
  void tree_walked();

  void forget(SyncObject *object) override;
  void forget(Worker *worker) override;
  void step_ended(Step &) override { stop_workers(); }

 private:
  // Stops and joins every worker; allocates nothing, as a step's end comes also when memory
  // has run out.
  void stop_workers();
  template <typename T>
  T *take_first(std::unordered_set<T *> &set);  // null when the set is empty

  FaultSwitches faults_;
  mutable std::mutex mutex_;
  std::unordered_set<SyncObject *> objects_;
  std::unordered_set<Worker *> workers_;
  std::vector<Worker *> stopping_;  // room for every worker, used only while they are stopped
  int64_t objects_made_ = 0;
  int64_t workers_started_ = 0;
  bool fault_given_ = false;
  bool merge_armed_ = false;
};

// The state of the running step.
ThreadState &thread_state();

}  // namespace zuv::threads
