#include "zuv/threads/sync_object.h"

#include <chrono>
#include <thread>
#include <unordered_set>

#include "zuv/runtime/host_class.h"

namespace zuv::threads {

struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool signalled = false;

  void signal() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    cv.notify_one();
  }
};

namespace {

constexpr uint64_t kMagic = 0x53594E434F424A31ull;  // "SYNCOBJ1"
constexpr uint64_t kSetBit = 1ull << 32;
constexpr int kSpins = 64;

// Every live object, so that records from outside are checked without reading through them.
std::mutex &live_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<const void *> &live_objects() {
  static std::unordered_set<const void *> objects;
  return objects;
}

HostClass &sync_class() {
  static HostClass cls("synchronisation object");
  return cls;
}

// A second release finds nothing, instead of reading what the first one freed.
void rec_release(qvsyncobj *o) {
  if (SyncObject *s = SyncObject::live(o)) s->release();
}
void rec_reset(qvsyncobj *o) {
  if (SyncObject *s = SyncObject::from(o)) s->reset();
}
void rec_set(qvsyncobj *o, uint32_t status) {
  if (SyncObject *s = SyncObject::from(o)) s->set(status);
}
int32_t rec_test(qvsyncobj *o, uint32_t *status) {
  const SyncObject *s = SyncObject::from(o);
  return s != nullptr && s->test(status) ? 1 : 0;
}

}  // namespace

SyncObject::SyncObject(SyncOwner *owner) : record_{}, magic_(kMagic), owner_(owner) {
  record_.cls = sync_class().record();
  record_.release = rec_release;
  record_.reset = rec_reset;
  record_.set = rec_set;
  record_.test = rec_test;
  std::lock_guard<std::mutex> lock(live_mutex());
  live_objects().insert(&record_);
}

SyncObject *SyncObject::from(const void *record) {
  if (record == nullptr) return nullptr;
  auto *s = reinterpret_cast<SyncObject *>(const_cast<void *>(record));
  return s->magic_ == kMagic ? s : nullptr;
}

SyncObject *SyncObject::live(const void *record) {
  std::lock_guard<std::mutex> lock(live_mutex());
  return live_objects().count(record) != 0 ? reinterpret_cast<SyncObject *>(const_cast<void *>(record)) : nullptr;
}

void SyncObject::set(uint32_t status) {
  // The state is published under the lock, so a releaser that saw it set waits until this
  // call has left the object.
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(kSetBit | status, std::memory_order_release);
  for (Waiter *w : waiters_) w->signal();
}

void SyncObject::reset() { state_.store(0, std::memory_order_release); }

size_t SyncObject::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiters_.size();
}

bool SyncObject::test(uint32_t *status) const {
  const uint64_t s = state_.load(std::memory_order_acquire);
  if ((s & kSetBit) == 0) return false;
  if (status != nullptr) *status = static_cast<uint32_t>(s);
  return true;
}

void SyncObject::release() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  if (owner_ != nullptr) owner_->forget(this);
  {
    std::lock_guard<std::mutex> lock(live_mutex());
    live_objects().erase(&record_);
  }
  magic_ = 0;
  delete this;
}

int32_t wait_any(const std::vector<SyncObject *> &objects, int32_t timeout_ms, const std::atomic<bool> *cancel) {
  const int32_t count = static_cast<int32_t>(objects.size());
  auto which = [&]() -> int32_t {
    for (int32_t i = 0; i < count; ++i) {
      if (objects[i]->test(nullptr)) return i;
    }
    return count;
  };
  // Blocks follow each other closely: a short look before sleeping saves a wake-up.
  for (int spin = 0; spin < kSpins; ++spin) {
    const int32_t early = which();
    if (early != count) return early;
    std::this_thread::yield();
  }
  Waiter waiter;
  const auto unregister = [&] {
    for (SyncObject *o : objects) {
      std::lock_guard<std::mutex> lock(o->mutex_);
      std::erase(o->waiters_, &waiter);
    }
  };
  try {
    for (SyncObject *o : objects) {
      std::lock_guard<std::mutex> lock(o->mutex_);
      o->waiters_.push_back(&waiter);
    }
  } catch (...) {
    // The objects listed before the one without room would signal a waiter that is gone.
    unregister();
    throw;
  }
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  // Cancels come without a signal, so a wait without a limit still looks up now and then.
  const auto slice = std::chrono::milliseconds(cancel != nullptr ? 20 : 1000);
  int32_t found = which();
  while (found == count) {
    if (cancel != nullptr && cancel->load(std::memory_order_acquire)) break;
    auto until = clock::now() + slice;
    if (timeout_ms >= 0) {
      if (clock::now() >= deadline) break;
      if (deadline < until) until = deadline;
    }
    {
      std::unique_lock<std::mutex> lock(waiter.mutex);
      waiter.cv.wait_until(lock, until, [&] { return waiter.signalled; });
      waiter.signalled = false;
    }
    found = which();
  }
  unregister();
  return found;
}

}  // namespace zuv::threads
