/*
 * Runs module code on worker threads and gives the module C-style records whose function pointers
 * lead back into the C++ objects. Worker::run publishes the thread object, calls the start
 * routine, turns its return or any escaping exception into a status, and sets the end object with
 * it. The records are first members, so a record's address is converted back to its object after a
 * check against the magic number or the set of live workers. A failing service goes through
 * fail_in_worker to the newest handler, which either throws back to a recovery point or lets the
 * worker end.
 */
#include "zuv/threads/worker.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "zuv/kernel/kernel.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/host_class.h"
#include "zuv/runtime/optional_thread.h"
#include "zuv/runtime/pool.h"

namespace zuv::threads {
namespace {

constexpr uint64_t kWorkerMagic = 0x574F524B45523031ull;  // "WORKER01"
constexpr uint64_t kThreadMagic = 0x5448524F424A3031ull;  // "THROBJ01"
constexpr int32_t kMostWaited = 64;

// Set only while run() is active on this thread; rec_resume and the failure functions use it to
// tell which worker they are on.
thread_local Worker *t_worker = nullptr;

std::mutex &live_workers_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<const void *> &live_workers() {
  static std::unordered_set<const void *> workers;
  return workers;
}

// What ends a worker that did not recover: caught only where its thread starts.
struct WorkerEnd {
  uint32_t status;
};

HostClass &worker_class() {
  static HostClass cls("worker");
  return cls;
}
HostClass &thread_class() {
  static HostClass cls("worker thread");
  return cls;
}

// A second release finds nothing, instead of reading what the first one freed.
void rec_release(qvworker *w) {
  if (Worker *worker = Worker::live(w)) worker->release();
}
// Called before the teardown sets a worker's stop object. Workers of this host sleep only in
// their waits, which the stop object ends, so there is nothing to do.
int32_t rec_prepare_stop(qvworker *, void *, void *) { return 0; }

void rec_unregister(qvthreadobj *o, void *registration) {
  if (ThreadObject *t = ThreadObject::from(o)) t->unregister(registration);
}
void *rec_register(qvthreadobj *o, qvthrhandler handler, void *arg, void *) {
  ThreadObject *t = ThreadObject::from(o);
  return t != nullptr && handler != nullptr ? t->register_handler(handler, arg) : nullptr;
}
void rec_resume(qvthreadobj *o, void *recovery, int32_t code, void *detail) {
  ThreadObject *t = ThreadObject::from(o);
  // Only the object's own thread can be taken back to its recovery point.
  if (t == nullptr || t->worker() != t_worker) return;
  // The exception unwinds through the handler and call_handler, so fail_in_worker never reaches
  // its own throw.
  throw qvresume{recovery, code, 0, detail};
}
uint32_t rec_wait(void *o, int32_t count, void *objects, void *index, uint8_t waitall, int32_t timeout) {
  ThreadObject *t = ThreadObject::from(o);
  if (t == nullptr) return qvst_kernel_badarg;
  return t->wait(count, objects, static_cast<int64_t *>(index), waitall, timeout);
}

}  // namespace

ThreadObject::ThreadObject(Worker *worker) : record_{}, magic_(kThreadMagic), worker_(worker) {
  record_.cls = thread_class().record();
  record_.unregister = rec_unregister;
  record_.register_handler = rec_register;
  record_.resume = rec_resume;
  record_.wait = rec_wait;
}

ThreadObject *ThreadObject::from(const void *record) {
  if (record == nullptr) return nullptr;
  auto *t = reinterpret_cast<ThreadObject *>(const_cast<void *>(record));
  return t->magic_ == kThreadMagic ? t : nullptr;
}

void *ThreadObject::register_handler(qvthrhandler handler, void *arg) {
  // Each registration has its own allocation, so the address handed out as its token stays valid
  // when the vector grows.
  handlers_.push_back(std::make_unique<Registration>(Registration{handler, arg}));
  return handlers_.back().get();
}

void ThreadObject::unregister(void *registration) {
  // An unknown token removes nothing. With A then B registered, removing B makes A the newest
  // again.
  std::erase_if(handlers_, [registration](const std::unique_ptr<Registration> &r) { return r.get() == registration; });
}

void ThreadObject::call_handler(int32_t number, void *detail) {
  if (handlers_.empty()) return;
  // Copied because the handler may unregister itself while it runs, which frees the stored
  // registration.
  const Registration r = *handlers_.back();
  r.handler(&record_, r.arg, number, detail);
}

uint32_t ThreadObject::wait(int32_t count, void *objects, int64_t *index, uint8_t waitall, int32_t timeout) {
  if (index == nullptr) return qvst_kernel_badarg;
  *index = count;
  // With count 3, results 0 to 2 name an object and 3 means none, which is what index already
  // holds on these early returns.
  if (count < 1 || count > kMostWaited || objects == nullptr || waitall != 0) return qvst_kernel_badarg;
  std::vector<SyncObject *> list;
  for (int32_t i = 0; i < count; ++i) {
    SyncObject *s = SyncObject::live(static_cast<void **>(objects)[i]);
    if (s == nullptr) return qvst_kernel_badarg;
    list.push_back(s);
  }
  if (worker_->take_fault(WorkerFault::start)) return qvst_kernel_failed;
  *index = wait_any(list, timeout, worker_->cancel_flag());
  // Cancellation fails the wait only when no object was obtained: with count 3, index 1 still
  // returns 0 on a cancelled worker, while index 3 returns the failure.
  if (*index == count && worker_->cancelled()) return qvst_kernel_failed;
  return 0;
}

Worker::Worker(const qvworkerspec &spec, WorkerFault fault, WorkerOwner *owner)
    : record_{}, magic_(kWorkerMagic), spec_(spec), fault_(fault), owner_(owner), object_(this) {
  record_.cls = worker_class().record();
  record_.release = rec_release;
  record_.wake = rec_prepare_stop;
  std::lock_guard<std::mutex> lock(live_workers_mutex());
  live_workers().insert(&record_);
}

Worker::~Worker() {
  stop();
  {
    std::lock_guard<std::mutex> lock(live_workers_mutex());
    live_workers().erase(&record_);
  }
  magic_ = 0;
}

Worker *Worker::live(const void *record) {
  std::lock_guard<std::mutex> lock(live_workers_mutex());
  // Only the address is compared, so a pointer to a freed worker can be asked about; from() reads
  // the magic number and needs readable memory.
  return live_workers().count(record) != 0 ? reinterpret_cast<Worker *>(const_cast<void *>(record)) : nullptr;
}

Worker *Worker::from(const void *record) {
  if (record == nullptr) return nullptr;
  auto *w = reinterpret_cast<Worker *>(const_cast<void *>(record));
  return w->magic_ == kWorkerMagic ? w : nullptr;
}

bool Worker::start() {
  return start_optional_thread(thread_, [this] { run(); });
}

void Worker::stop() {
  cancel_.store(true, std::memory_order_release);
  // A thread cannot join itself, so a call from the worker's own thread only sets the flag. After
  // a join, a repeated call finds nothing joinable.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Worker::release() {
  // The thread is joined first because run() still uses this object; the owner then drops its
  // pointer before the delete.
  stop();
  if (owner_ != nullptr) owner_->forget(this);
  delete this;
}

bool Worker::take_fault(WorkerFault kind) {
  if (fault_ != kind || fault_used_) return false;
  fault_used_ = true;
  return true;
}

void Worker::run() {
  t_worker = this;
  Kernel::set_thread_object(object_.record());
  if (take_fault(WorkerFault::nomem)) Pool::fail_next_allocation_on_this_thread();
  uint32_t status = 0;
  try {
    status = static_cast<uint32_t>(spec_.start(spec_.arg));
  } catch (const WorkerEnd &e) {
    status = e.status;
  } catch (...) {
    // An exception leaving a std::thread's function would terminate the process, so an uncaught
    // qvresume also ends here as a failure.
    status = qvst_kernel_failed;
  }
  Kernel::set_thread_object(nullptr);
  t_worker = nullptr;
  // The last touch of the worker's objects: the module may release everything once it sees it.
  if (SyncObject *end = SyncObject::live(spec_.end)) end->set(status);
}

Worker *current_worker() { return t_worker; }

void fail_in_worker(int32_t number, void *detail) {
  Worker *w = t_worker;
  if (w != nullptr) w->object().call_handler(number, detail);
  throw WorkerEnd{qvst_kernel_failed};
}

void service_failed(int32_t number, const char *what) {
  // Does not return on a worker thread, so the step is failed only from other threads.
  if (t_worker != nullptr) fail_in_worker(number);
  MessageArg text;
  text.text = what;
  Host::current().fail_step("bug", {text});
}

}  // namespace zuv::threads
