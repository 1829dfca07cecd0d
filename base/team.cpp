#include "base/team.h"

#include <atomic>
#include <new>
#include <thread>

#include "base/globals.h"
#include "base/objmsg.h"
#include "base/threadopt.h"
#include "host/threads.h"

extern "C" {

// One worker of a team: the state of its share of the run under way, which the worker or the
// calling thread takes; its work object, which the calling thread sets when it offers a share;
// the end object, which the host sets when the worker has returned; and the stop object.
struct zteamworker {
  zteam *team;
  int32_t member;
  // 2r: the share of run r is offered; 2r + 1: it was taken. done is r once the worker that
  // took it has run it.
  std::atomic<int64_t> state;
  std::atomic<int64_t> done;
  qvsyncobj *work;
  qvsyncobj *end;
  qvsyncobj *stop;
  qvworker *handle;
};

struct zteam {
  int32_t members;
  int64_t runs;
  zteamfn fn;  // the run under way
  void *arg;
  zteamworker *workers;  // members - 1
};

}  // extern "C"

namespace {

bool is_set(qvsyncobj *o) { return o->test(o, nullptr) != 0; }

qvsyncobj *object() {
  const qvsyncspec zero{};
  return static_cast<qvsyncobj *>(qrn_kernel->poolobj(qrn_kernel, &zero, 0, 0));
}

void release(qvsyncobj *&o) {
  if (o == nullptr) return;
  if (is_set(o)) o->reset(o);
  o->release(o);
  o = nullptr;
}

// Takes the share offered, if it still is: true for the one taker of a run's share.
bool take(zteamworker &w, int64_t offered) {
  return (offered & 1) == 0 && offered > 0 && w.state.compare_exchange_strong(offered, offered + 1);
}

// A worker's life: wait for an offer or the stop, and run the share offered unless the calling
// thread took it first.
int32_t serve(void *arg) {
  auto *w = static_cast<zteamworker *>(arg);
  void *me = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
  for (;;) {
    qvsyncobj *pair[2] = {w->work, w->stop};
    int64_t which = 2;
    // A failed wait ends the worker like the stop: its shares go to the calling thread.
    if (me == nullptr || objinvoke(me, 2, pair, &which, 0, -1) != 0 || which != 0) break;
    // Reset before the state is read: an offer made after the read sets the object again.
    w->work->reset(w->work);
    const int64_t offered = w->state.load();
    if (!take(*w, offered)) continue;
    const zteam *t = w->team;
    t->fn(t->arg, w->member, t->members);
    w->done.store(offered / 2);
    w->done.notify_one();
  }
  return 0;
}

bool start(zteamworker &w) {
  w.work = object();
  w.end = object();
  w.stop = object();
  if (w.work == nullptr || w.end == nullptr || w.stop == nullptr) return false;
  qvworkerspec plan{};
  plan.start = serve;
  plan.arg = &w;
  plan.end = w.end;
  plan.flags = qvworker_stepowned;
  w.handle = static_cast<qvworker *>(qrn_kernel->worker(qrn_kernel, &plan, 0, 0));
  return w.handle != nullptr;
}

void stop(zteamworker &w) {
  if (w.handle != nullptr) {
    w.handle->wake(w.handle, nullptr, nullptr);
    w.stop->set(w.stop, 0);
    while (!is_set(w.end)) std::this_thread::yield();
    w.handle->release(w.handle);
    w.handle = nullptr;
  }
  release(w.work);
  release(w.end);
  release(w.stop);
}

}  // namespace

extern "C" {

int32_t zteamallowed(void) {
  uint8_t threads = 0;
  int32_t cpus = 1;
  zthreadopts(&threads, &cpus);
  return threads != 0 && cpus > 1 ? cpus : 1;
}

zteam *zteamnew(int32_t members) {
  if (members < 2) return nullptr;
  zpool *hp = qrn_host->hostpool;
  auto *t = static_cast<zteam *>(hp->alloc(hp, sizeof(zteam), zpool_zeroed));
  if (t == nullptr) return nullptr;
  const int64_t bytes = static_cast<int64_t>(sizeof(zteamworker)) * (members - 1);
  t->workers = static_cast<zteamworker *>(hp->alloc(hp, bytes, zpool_zeroed));
  if (t->workers == nullptr) {
    hp->free(hp, t, -1, 4);
    return nullptr;
  }
  t->members = members;
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = *new (&t->workers[m - 1]) zteamworker{};
    w.team = t;
    w.member = m;
    if (!start(w)) {
      zteamfree(t);
      return nullptr;
    }
  }
  return t;
}

int32_t zteamsize(const zteam *team) { return team != nullptr ? team->members : 1; }

// A share no worker has taken when the calling thread is done with its own is run there: the
// run never waits for a worker to wake, and a worker that has ended leaves its shares to it.
void zteamrun(zteam *team, zteamfn fn, void *arg) {
  team->fn = fn;
  team->arg = arg;
  const int64_t run = ++team->runs;
  const int32_t members = team->members;
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = team->workers[m - 1];
    w.state.store(2 * run);
    if (!is_set(w.end)) w.work->set(w.work, 0);
  }
  fn(arg, 0, members);
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = team->workers[m - 1];
    if (take(w, 2 * run)) {
      fn(arg, m, members);
      continue;
    }
    // The share is under way on the worker: asleep until it is done.
    for (int64_t done = w.done.load(); done != run; done = w.done.load()) w.done.wait(done);
  }
}

void zteamfree(zteam *team) {
  if (team == nullptr) return;
  for (int32_t m = 1; m < team->members && team->workers != nullptr; ++m) stop(team->workers[m - 1]);
  zpool *hp = qrn_host->hostpool;
  if (team->workers != nullptr) hp->free(hp, team->workers, -1, 4);
  hp->free(hp, team, -1, 4);
}

void zteamshare(int64_t n, int32_t member, int32_t members, int64_t *lo, int64_t *hi) {
  *lo = n * member / members;
  *hi = n * (member + 1) / members;
}

}  // extern "C"
