// The kernel's synchronisation objects, workers and worker host objects, driven through the
// kernel record as the module drives them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/globals.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/extmods.h"
#include "host/threads.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"
#include "zuv/threads/thread_state.h"

namespace kernel_threads_test {

namespace {

using zuv::test::TestHost;

qvkernel *kernel(TestHost &t) { return t.host().kernel().record(); }

qvsyncobj *make_object(TestHost &t) {
  const qvsyncspec zero{};
  return static_cast<qvsyncobj *>(kernel(t)->poolobj(kernel(t), &zero, 0, 0));
}

qvworker *start(TestHost &t, qvworkerstart routine, void *arg, qvsyncobj *end) {
  qvworkerspec spec{};
  spec.start = routine;
  spec.arg = arg;
  spec.end = end;
  spec.flags = qvworker_stepowned;
  return static_cast<qvworker *>(kernel(t)->worker(kernel(t), &spec, 0, 0));
}

qvtreemodule *load_trees(TestHost &t) {
  return static_cast<qvtreemodule *>(kernel(t)->load(kernel(t), u"qvsorttree", 10, nullptr));
}

// Polls as the feeder does: no sleeping, only the test entry.
uint32_t poll_until_set(qvsyncobj *o) {
  uint32_t status = 0;
  while (o->test(o, &status) == 0) std::this_thread::yield();
  return status;
}

TEST(SyncObject, SetTestAndResetCarryTheStatus) {
  TestHost t;
  t.run([&] {
    qvsyncobj *o = make_object(t);
    ASSERT_NE(nullptr, o);
    uint32_t status = 77;
    EXPECT_EQ(0, o->test(o, &status));
    EXPECT_EQ(77u, status);  // untouched while clear
    o->set(o, 0x803FC002u);
    EXPECT_NE(0, o->test(o, &status));
    EXPECT_EQ(0x803FC002u, status);
    o->set(o, 5);  // a second set replaces the status
    EXPECT_NE(0, o->test(o, &status));
    EXPECT_EQ(5u, status);
    o->reset(o);
    EXPECT_EQ(0, o->test(o, &status));
    o->release(o);
    // Settings other than all zero are not known.
    qvsyncspec other{};
    other.flags = 1;
    EXPECT_EQ(nullptr, kernel(t)->poolobj(kernel(t), &other, 0, 0));
  });
  EXPECT_FALSE(t.last_step().failed());
}

// What a thread wrote before it set an object is seen by a thread that tested it set.
TEST(SyncObject, WritesBeforeASetAreSeenAfterATestThatSeesIt) {
  TestHost t;
  t.run([&] {
    constexpr int kRounds = 2000;
    qvsyncobj *ready = make_object(t);
    qvsyncobj *done = make_object(t);
    std::vector<int> data(64);
    std::thread producer([&] {
      for (int r = 1; r <= kRounds; ++r) {
        for (int &x : data) x = r;
        ready->set(ready, static_cast<uint32_t>(r));
        while (done->test(done, nullptr) == 0) std::this_thread::yield();
        done->reset(done);
      }
    });
    int mismatches = 0;
    for (int r = 1; r <= kRounds; ++r) {
      const uint32_t status = poll_until_set(ready);
      ready->reset(ready);
      for (int x : data) mismatches += x != r;
      mismatches += status != static_cast<uint32_t>(r);
      done->set(done, 0);
    }
    producer.join();
    EXPECT_EQ(0, mismatches);
    ready->release(ready);
    done->release(done);
  });
}

struct WaitArgs {
  qvsyncobj *objects[3];
  int64_t which = -5;
  uint32_t status = 1;
  int32_t timeout = -1;
  void *host_object = nullptr;
};

int32_t wait_once(void *p) {
  auto *a = static_cast<WaitArgs *>(p);
  a->host_object = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
  a->which = 0;
  a->status = objinvoke(a->host_object, 3, a->objects, &a->which, 0, a->timeout);
  return 0;
}

TEST(WorkerThread, WaitAnyReportsTheObjectThatWasSetOrTheCountOnTimeout) {
  TestHost t;
  t.run([&] {
    struct Case {
      int set_index;  // -1: none is set
      int32_t timeout;
      int64_t which;
    };
    for (const Case c : {Case{1, -1, 1}, Case{2, -1, 2}, Case{0, 5000, 0}, Case{-1, 30, 3}}) {
      WaitArgs a;
      for (auto &o : a.objects) o = make_object(t);
      a.timeout = c.timeout;
      qvsyncobj *end = make_object(t);
      qvworker *w = start(t, wait_once, &a, end);
      ASSERT_NE(nullptr, w);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (c.set_index >= 0) a.objects[c.set_index]->set(a.objects[c.set_index], 9);
      EXPECT_EQ(0u, poll_until_set(end));  // the start routine's result
      EXPECT_EQ(c.which, a.which) << "set " << c.set_index;
      EXPECT_EQ(0u, a.status);
      EXPECT_NE(nullptr, a.host_object);
      w->release(w);
      end->release(end);
      for (auto *o : a.objects) o->release(o);
    }
    // Outside a worker thread the look-up has no object of the thread.
    EXPECT_EQ(nullptr, qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr));
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(WorkerThread, WaitRefusesWhatItCannotWaitFor) {
  TestHost t;
  t.run([&] {
    struct Bad {
      int32_t count;
      bool foreign;
      uint8_t waitall;
    };
    for (const Bad b : {Bad{0, false, 0}, Bad{65, false, 0}, Bad{2, true, 0}, Bad{2, false, 1}}) {
      WaitArgs a;
      int foreign = 0;
      for (auto &o : a.objects) o = make_object(t);
      if (b.foreign) a.objects[1] = reinterpret_cast<qvsyncobj *>(&foreign);
      struct Refused {
        WaitArgs *a;
        Bad b;
      } r{&a, b};
      qvsyncobj *end = make_object(t);
      qvworker *w = start(
          t,
          [](void *p) -> int32_t {
            auto *r = static_cast<Refused *>(p);
            void *me = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
            r->a->status = objinvoke(me, r->b.count, r->a->objects, &r->a->which, r->b.waitall, 10);
            return 0;
          },
          &r, end);
      poll_until_set(end);
      EXPECT_EQ(qvst_kernel_badarg, a.status) << b.count;
      EXPECT_EQ(b.count, a.which);
      w->release(w);
      end->release(end);
      for (int i = 0; i < 3; ++i) {
        if (!(b.foreign && i == 1)) a.objects[i]->release(a.objects[i]);
      }
    }
  });
}

// A frame of the worker whose destructor must run when the worker is taken back.
struct Unwound {
  int *count;
  ~Unwound() { ++*count; }
};

struct Recovery {
  char buffer[656];
  void *registration = nullptr;
  int32_t code = 0;
  int unwound = 0;
  int handler_calls = 0;
  bool after_failure = false;
  qvtree *tree = nullptr;
  bool end_the_step = false;  // fail as a service that ends the step, not as a tree
  int32_t ctl = -1;
};

int32_t resume_handler(void *hostobj, void *arg, int32_t number, void *detail) {
  auto *r = static_cast<Recovery *>(arg);
  ++r->handler_calls;
  auto *t = static_cast<qvthreadobj *>(hostobj);
  t->resume(t, r->buffer, number + 1, detail);
  return 2;
}

int32_t recovering_worker(void *p) {
  auto *r = static_cast<Recovery *>(p);
  auto *me = static_cast<qvthreadobj *>(qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr));
  r->registration = me->register_handler(me, resume_handler, r, nullptr);
  try {
    Unwound frame{&r->unwound};
    // A tree operation given a record that is no tree state fails as a host service; so
    // does a service that would end the step on the procedure's thread.
    if (r->end_the_step) zuv::Host::current().fail_step("bug", {});
    r->tree->insert(reinterpret_cast<qvtreestate *>(r->buffer), nullptr);
    r->after_failure = true;
  } catch (const qvresume &resumed) {
    if (resumed.recovery != r->buffer) throw;
    r->code = resumed.code;
    r->ctl = static_cast<int32_t>(hostctl33());
  }
  me->unregister(me, r->registration);
  return 0;
}

TEST(WorkerThread, AFailingServiceResumesTheWorkerAtItsRecoveryPointWithItsCode) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    const qvtreespec spec{8, 16, qvtree_bytes, 1};
    for (const bool end_the_step : {false, true}) {
      Recovery r;
      r.tree = m->create(m, &spec, nullptr, nullptr);
      r.end_the_step = end_the_step;
      qvsyncobj *end = make_object(t);
      qvworker *w = start(t, recovering_worker, &r, end);
      ASSERT_NE(nullptr, w);
      EXPECT_EQ(0u, poll_until_set(end));
      EXPECT_EQ(1, r.handler_calls);
      EXPECT_EQ((end_the_step ? qvthrerr_stepfail : qvthrerr_badrecord) + 1, r.code);
      EXPECT_EQ(1, r.unwound);
      EXPECT_FALSE(r.after_failure);
      EXPECT_EQ(0, r.ctl);
      w->release(w);
      end->release(end);
      r.tree->destroy(r.tree);
    }
    m->head.release(&m->head);
  });
  // The failure stayed inside the worker: the step goes on.
  EXPECT_FALSE(t.last_step().failed());
  EXPECT_EQ("", t.messages());
}

TEST(WorkerThread, AWorkerThatDoesNotRecoverEndsWithAFailureOnItsEndObject) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    const qvtreespec spec{8, 16, qvtree_bytes, 1};
    struct NoRecovery {
      qvtree *tree;
      bool register_one;
      int unwound = 0;
    };
    for (bool register_one : {false, true}) {
      NoRecovery n{m->create(m, &spec, nullptr, nullptr), register_one};
      qvsyncobj *end = make_object(t);
      qvworker *w = start(
          t,
          [](void *p) -> int32_t {
            auto *n = static_cast<NoRecovery *>(p);
            auto *me = static_cast<qvthreadobj *>(qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr));
            // A handler that returns instead of resuming.
            if (n->register_one)
              me->register_handler(
                  me, [](void *, void *, int32_t, void *) -> int32_t { return 2; }, nullptr, nullptr);
            Unwound frame{&n->unwound};
            n->tree->insert(nullptr, nullptr);
            return 0;
          },
          &n, end);
      EXPECT_EQ(qvst_kernel_failed, poll_until_set(end));
      EXPECT_EQ(1, n.unwound);
      w->release(w);
      end->release(end);
      n.tree->destroy(n.tree);
    }
    m->head.release(&m->head);
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(WorkerThread, TheEndObjectCarriesTheStartRoutinesResult) {
  TestHost t;
  t.run([&] {
    qvsyncobj *end = make_object(t);
    qvworker *w = start(
        t, [](void *) -> int32_t { return 7; }, nullptr, end);
    EXPECT_EQ(7u, poll_until_set(end));
    EXPECT_EQ(0, w->wake(w, nullptr, nullptr));
    // A second release of a handle or an object finds nothing to release.
    qvworker copy = *w;
    qvsyncobj end_copy = *end;
    w->release(w);
    end->release(end);
    copy.release(w);
    end_copy.release(end);
  });
}

// A worker left waiting when the step ends is stopped and joined with the step; objects the
// module did not release go with it.
TEST(WorkerThread, TheStepsEndStopsWorkersThatStillWait) {
  TestHost t;
  static WaitArgs a;
  t.run([&] {
    a = WaitArgs{};
    for (auto &o : a.objects) o = make_object(t);
    a.timeout = -1;
    ASSERT_NE(nullptr, start(t, wait_once, &a, make_object(t)));
    EXPECT_EQ(1u, zuv::threads::thread_state().live_workers());
  });
  EXPECT_EQ(3, a.which);
  EXPECT_EQ(qvst_kernel_failed, a.status);
}

TEST(WorkerThread, NoObjectsOrWorkersOutsideAStep) {
  TestHost t;
  const qvsyncspec zero{};
  EXPECT_EQ(nullptr, kernel(t)->poolobj(kernel(t), &zero, 0, 0));
  qvworkerspec spec{};
  spec.start = [](void *) -> int32_t { return 0; };
  EXPECT_EQ(nullptr, kernel(t)->worker(kernel(t), &spec, 0, 0));
  const uint32_t flags = 0;
  EXPECT_EQ(nullptr, kernel(t)->namedpool(kernel(t), &flags, 0, "Levelize pool"));
}

// Many threads allocate from and free to the same named pools at once.
TEST(NamedPool, ManyThreadsShareOnePool) {
  TestHost t;
  t.run([&] {
    const uint32_t flags = 0;
    zpool *shared = kernel(t)->namedpool(kernel(t), &flags, 0, "Levelize pool");
    ASSERT_NE(nullptr, shared);
    zuv::Pool *pool = zuv::Pool::from(shared);
    EXPECT_EQ("Levelize pool", pool->name());
    constexpr int kThreads = 16, kBlocks = 500;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        std::vector<void *> mine;
        for (int b = 0; b < kBlocks; ++b) {
          auto *p = static_cast<unsigned char *>(shared->alloc2(shared, 24 + b % 40, 0));
          if (p == nullptr || p[0] != 0) ++failures;
          if (p != nullptr) p[0] = static_cast<unsigned char>(i);
          mine.push_back(p);
          if (b % 3 == 0) {
            shared->free2(shared, mine.back());
            mine.pop_back();
          }
        }
        for (void *p : mine) shared->free2(shared, p);
      });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0u, pool->blocks());
    EXPECT_EQ(0, pool->bytes());
    shared->destroy(shared);
  });
  EXPECT_FALSE(t.last_step().failed());
}

}  // namespace

namespace {

// THREADS, CPUCOUNT and host.cpucount through the kernel's option entry, as 32-bit numbers.
TEST(KernelOptions, ThreadsAndCpuCountAsTheSessionHasThem) {
  TestHost t;
  std::string why;
  ASSERT_TRUE(t.session().set_option("CPUCOUNT", "4", &why));
  ASSERT_TRUE(t.session().set_option("NOTHREADS", "", &why));
  t.run([&] {
    struct Case {
      std::u16string name;
      int32_t value;
    };
    for (const Case &c : {Case{u"THREADS", 0}, Case{u"cpucount", 4}, Case{u"host.cpucount", 4}}) {
      int32_t out = -1;
      int64_t size = 8;
      EXPECT_EQ(0, qrn_kernel->option(qrn_kernel, c.name.data(), static_cast<int32_t>(c.name.size()), 3, &out, &size));
      EXPECT_EQ(c.value, out);
      EXPECT_EQ(4, size);
    }
    int32_t out = 0;
    int64_t size = 2;  // no room for the number
    EXPECT_EQ(1, qrn_kernel->option(qrn_kernel, u"THREADS", 7, 3, &out, &size));
    // Available memory moves between two reads: the written and the returned value of one
    // read agree, and a read without a result word still answers.
    int64_t kb = 0;
    const int64_t returned = qvmemkb(&kb);
    EXPECT_GT(returned, 0);
    EXPECT_EQ(kb, returned);
    EXPECT_GT(qvmemkb(nullptr), 0);
  });
}

}  // namespace

namespace {

// The hand-over of the threaded passes end to end: a feeder fills row blocks and hands each
// to an idle worker by setting its work object, polling work and failure objects without
// sleeping; workers wait for work or stop, process the block and reset work; the teardown
// sets stop and polls the end objects. Every row is counted exactly once.
struct PassWorker {
  qvsyncobj *work, *failure, *end, *stop;
  qvworker *handle = nullptr;
  std::vector<int64_t> rows;  // the block: filled by the feeder while work is clear
  int64_t sum = 0, count = 0;
};

int32_t pass_worker(void *p) {
  auto *w = static_cast<PassWorker *>(p);
  void *me = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
  for (;;) {
    qvsyncobj *pair[2] = {w->work, w->stop};
    int64_t which = 0;
    objinvoke(me, 2, pair, &which, 0, -1);
    if (which == 2) {
      w->failure->set(w->failure, qvst_kernel_failed);
      return 0;
    }
    if (which == 1) return 0;
    for (int64_t r : w->rows) {
      w->sum += r;
      ++w->count;
    }
    w->work->reset(w->work);
  }
}

TEST(WorkerThread, AFeederHandsEveryBlockToAnIdleWorkerAndTheTeardownStopsThemAll) {
  TestHost t;
  t.run([&] {
    constexpr int kWorkers = 4, kRowsPerBlock = 20;
    constexpr int64_t kRows = 20005;
    std::vector<PassWorker> workers(kWorkers);
    for (PassWorker &w : workers) {
      w.work = make_object(t);
      w.failure = make_object(t);
      w.end = make_object(t);
      w.stop = make_object(t);
      w.handle = start(t, pass_worker, &w, w.end);
      ASSERT_NE(nullptr, w.handle);
    }
    auto hand_over_and_find_idle = [&](PassWorker *current) -> PassWorker * {
      current->work->set(current->work, 0);
      for (;;) {
        for (PassWorker &w : workers) {
          EXPECT_EQ(0, w.failure->test(w.failure, nullptr));
          if (w.work->test(w.work, nullptr) == 0) return &w;
        }
      }
    };
    PassWorker *current = &workers[0];
    for (int64_t row = 1; row <= kRows; ++row) {
      current->rows.push_back(row);
      if (static_cast<int>(current->rows.size()) == kRowsPerBlock) {
        current = hand_over_and_find_idle(current);
        current->rows.clear();
      }
    }
    hand_over_and_find_idle(current);
    for (bool busy = true; busy;) {
      busy = false;
      for (PassWorker &w : workers) busy = busy || w.work->test(w.work, nullptr) != 0;
    }
    int64_t sum = 0, count = 0;
    for (PassWorker &w : workers) {
      sum += w.sum;
      count += w.count;
    }
    EXPECT_EQ(kRows, count);
    EXPECT_EQ(kRows * (kRows + 1) / 2, sum);
    for (PassWorker &w : workers) {
      w.handle->wake(w.handle, nullptr, nullptr);
      w.stop->set(w.stop, 0);
      EXPECT_EQ(0u, poll_until_set(w.end));
      EXPECT_EQ(0, w.failure->test(w.failure, nullptr));
      for (qvsyncobj *o : {w.work, w.failure, w.end, w.stop}) {
        o->reset(o);
        o->release(o);
      }
      w.handle->release(w.handle);
    }
    EXPECT_EQ(0u, zuv::threads::thread_state().live_objects());
    EXPECT_EQ(0u, zuv::threads::thread_state().live_workers());
  });
  EXPECT_FALSE(t.last_step().failed());
}

}  // namespace

}  // namespace kernel_threads_test
