#include "base/team.h"

#include <thread>

#include "base/globals.h"
#include "base/objmsg.h"
#include "base/threadopt.h"
#include "host/threads.h"

extern "C" {

// One worker of a team: its work object, which the calling thread sets to hand it a share and
// the worker resets when the share is done; the end object, which the host sets when the
// worker has returned; and the stop object.
struct zteamworker {
  zteam *team;
  int32_t member;
  int32_t lost;  // the worker has ended: its shares are the calling thread's
  qvsyncobj *work;
  qvsyncobj *end;
  qvsyncobj *stop;
  qvworker *handle;
};

struct zteam {
  int32_t members;
  zteamfn fn;  // the run under way
  void *arg;
  zteamworker *workers;  // members - 1
};

}  // extern "C"

namespace {

constexpr uint32_t kZeroed = 0x3006;  // a zero-filled block of the host's second pool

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

// A worker's life: wait for a share or the stop, run the share, hand it back.
int32_t serve(void *arg) {
  auto *w = static_cast<zteamworker *>(arg);
  void *me = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
  for (;;) {
    qvsyncobj *pair[2] = {w->work, w->stop};
    int64_t which = 2;
    // A failed wait ends the worker like the stop: its end object tells the calling thread.
    if (me == nullptr || objinvoke(me, 2, pair, &which, 0, -1) != 0 || which != 0) break;
    const zteam *t = w->team;
    t->fn(t->arg, w->member, t->members);
    w->work->reset(w->work);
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
  auto *t = static_cast<zteam *>(hp->alloc(hp, sizeof(zteam), kZeroed));
  if (t == nullptr) return nullptr;
  const int64_t bytes = static_cast<int64_t>(sizeof(zteamworker)) * (members - 1);
  t->workers = static_cast<zteamworker *>(hp->alloc(hp, bytes, kZeroed));
  if (t->workers == nullptr) {
    hp->free(hp, t, -1, 4);
    return nullptr;
  }
  t->members = members;
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = t->workers[m - 1];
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

void zteamrun(zteam *team, zteamfn fn, void *arg) {
  team->fn = fn;
  team->arg = arg;
  const int32_t members = team->members;
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = team->workers[m - 1];
    if (!w.lost) w.work->set(w.work, 0);
  }
  fn(arg, 0, members);
  for (int32_t m = 1; m < members; ++m) {
    zteamworker &w = team->workers[m - 1];
    while (!w.lost && is_set(w.work)) {
      // Set work and a set end: the worker ended in its wait, before it took the share.
      if (is_set(w.end)) {
        w.lost = 1;
        break;
      }
      std::this_thread::yield();
    }
    if (w.lost) fn(arg, m, members);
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
