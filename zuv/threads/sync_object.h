// Synchronisation objects: manual-reset events that carry a 32-bit status, and the wait for
// any of several of them. The state is one atomic word, so test is a single acquire load that
// a feeder may poll; only set and the waits take the object's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "host/threads.h"

namespace zuv::threads {

struct Waiter;
class SyncObject;

// Keeps the objects of a step, so that what the module leaves is freed with the step.
class SyncOwner {
 public:
  virtual void forget(SyncObject *object) = 0;

 protected:
  ~SyncOwner() = default;
};

class SyncObject {
 public:
  explicit SyncObject(SyncOwner *owner = nullptr);
  SyncObject(const SyncObject &) = delete;
  SyncObject &operator=(const SyncObject &) = delete;

  qvsyncobj *record() { return &record_; }
  // The object of a record that came through one of its own entries.
  static SyncObject *from(const void *record);
  // The object of a record from anywhere (a list to wait for, a worker's end object); null
  // when it is no live object of ours. Takes a lock.
  static SyncObject *live(const void *record);

  void set(uint32_t status);
  void reset();
  bool test(uint32_t *status) const;  // true when set; *status is what it was set with
  // The waits under way on it; a wait that has ended, however it ended, is not among them.
  size_t waiting() const;

  // Ends the object once no set is inside it any more. Also for objects the step still
  // holds at its end.
  void release();
  void disown() { owner_ = nullptr; }

 private:
  friend struct Waiter;
  friend int32_t wait_any(const std::vector<SyncObject *> &, int32_t, const std::atomic<bool> *);
  ~SyncObject() = default;

  qvsyncobj record_;  // first member: the record the module holds
  uint64_t magic_;
  SyncOwner *owner_;
  std::atomic<uint64_t> state_{0};  // bit 32 set, bits 0-31 the status
  mutable std::mutex mutex_;
  std::vector<Waiter *> waiters_;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<SyncObject>);

// Waits until one of the objects is set, the timeout (milliseconds, negative: none) passes or
// *cancel becomes true (cancel may be null). Returns the index of a set object, or the count.
// A cancel is noticed within a few milliseconds.
int32_t wait_any(const std::vector<SyncObject *> &objects, int32_t timeout_ms, const std::atomic<bool> *cancel);

}  // namespace zuv::threads
