// The test switches that plant faults in workers, synchronisation objects, pools and module
// loads, each seen where the threaded passes would meet it.
#include <gtest/gtest.h>

#include <thread>

#include "base/globals.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/extmods.h"
#include "host/threads.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace fault_switches_test {

namespace {

using zuv::test::TestHost;

qvkernel *kernel() { return qrn_kernel; }

qvsyncobj *make_object() {
  const qvsyncspec zero{};
  return static_cast<qvsyncobj *>(kernel()->poolobj(kernel(), &zero, 0, 0));
}

uint32_t poll_until_set(qvsyncobj *o) {
  uint32_t status = 0;
  while (o->test(o, &status) == 0) std::this_thread::yield();
  return status;
}

// A worker as the levelization runs one: register a handler, wait for work, do a tree
// operation per block, come back to the recovery point after an error.
struct Worker {
  char recovery[656];
  qvsyncobj *work = make_object();
  qvsyncobj *stop = make_object();
  qvsyncobj *end = make_object();
  qvtree *tree = nullptr;
  int64_t which = -1;
  int32_t code = 0;
  int blocks = 0;
  qvworker *handle = nullptr;
  struct alignas(8) Node {
    char bytes[80];
  } nodes[8] = {};

  static int32_t handler(void *hostobj, void *arg, int32_t number, void *detail) {
    auto *t = static_cast<qvthreadobj *>(hostobj);
    t->resume(t, static_cast<Worker *>(arg)->recovery, number + 1, detail);
    return 2;
  }
  static int32_t body(void *p) {
    auto *w = static_cast<Worker *>(p);
    auto *me = static_cast<qvthreadobj *>(kernel()->lookup(kernel(), 0, nullptr, nullptr));
    void *reg = me->register_handler(me, handler, w, nullptr);
    for (;;) {
      qvsyncobj *pair[2] = {w->work, w->stop};
      w->which = 0;
      objinvoke(me, 2, pair, &w->which, 0, -1);
      if (w->which != 0) break;
      try {
        Node &node = w->nodes[w->blocks % 8];
        node.bytes[64] = static_cast<char>('a' + w->blocks);
        w->tree->insert(w->tree->state, &node);
        ++w->blocks;
      } catch (const qvresume &r) {
        if (r.recovery != w->recovery) throw;
        w->code = r.code;
        break;
      }
      w->work->reset(w->work);
    }
    me->unregister(me, reg);
    return 0;
  }
  void start() {
    qvworkerspec spec{Worker::body, this, end, qvworker_stepowned, 0};
    handle = static_cast<qvworker *>(kernel()->worker(kernel(), &spec, 0, 0));
  }
  void finish() {
    stop->set(stop, 0);
    poll_until_set(end);
    handle->release(handle);
    for (qvsyncobj *o : {work, stop, end}) o->release(o);
  }
};

qvtree *make_tree(TestHost &t) {
  qvkernel *k = t.host().kernel().record();
  auto *m = static_cast<qvtreemodule *>(k->load(k, u"qvsorttree", 10, nullptr));
  const qvtreespec spec{8, 64, qvtree_bytes, 1};
  return m->create(m, &spec, nullptr, nullptr);
}

TEST(FaultSwitches, AWorkerFailsAtItsFirstWaitOrInItsFirstTreeOperation) {
  struct Case {
    const char *value;
    int64_t first_which;  // what the first worker's last wait reported (1: the stop object)
    int32_t first_code;   // the first worker's code at its recovery point
    int first_blocks;
  };
  for (const Case c : {Case{"start", 2, 0, 0}, Case{"pass", 0, qvthrerr_injected + 1, 0}, Case{"", 1, 0, 1}}) {
    TestHost t;
    t.session().set_macro("_testworkerfail", c.value);
    t.run([&] {
      Worker a, b;
      a.tree = make_tree(t);
      b.tree = make_tree(t);
      a.start();
      b.start();
      ASSERT_NE(nullptr, a.handle);
      for (Worker *w : {&a, &b}) w->work->set(w->work, 0);
      // The second worker is not touched by the switch: it does its block.
      while (b.work->test(b.work, nullptr) != 0) std::this_thread::yield();
      EXPECT_EQ(1, b.blocks);
      // A failed worker ends by itself; a sound one goes back to its wait with its work done.
      if (c.first_which == 1) {
        while (a.work->test(a.work, nullptr) != 0) std::this_thread::yield();
      } else {
        poll_until_set(a.end);
        EXPECT_EQ(c.first_which, a.which) << c.value;
      }
      EXPECT_EQ(c.first_code, a.code) << c.value;
      EXPECT_EQ(c.first_blocks, a.blocks) << c.value;
      a.finish();
      b.finish();
      if (c.first_which == 1) {
        EXPECT_EQ(1, a.which);  // the stop object ended its wait
      }
      a.tree->destroy(a.tree);
      b.tree->destroy(b.tree);
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
}

TEST(FaultSwitches, TheFirstWorkersFirstAllocationFailsOrTheSecondWorkerDoesNotStart) {
  for (const char *value : {"nomem", "nostart"}) {
    TestHost t;
    t.session().set_macro("_testworkerfail", value);
    t.run([&] {
      const uint32_t flags = 0x10000001u;
      zpool *pool = kernel()->namedpool(kernel(), &flags, 0, nullptr);
      struct Alloc {
        zpool *pool;
        bool got[2];
      };
      Alloc first{pool, {}}, second{pool, {}};
      qvworkerstart two_blocks = [](void *p) -> int32_t {
        auto *a = static_cast<Alloc *>(p);
        for (bool &g : a->got) g = a->pool->alloc2(a->pool, 50 * 96, 0) != nullptr;
        return 0;
      };
      qvsyncobj *ends[2] = {make_object(), make_object()};
      qvworkerspec spec1{two_blocks, &first, ends[0], qvworker_stepowned, 0};
      qvworkerspec spec2{two_blocks, &second, ends[1], qvworker_stepowned, 0};
      auto *w1 = static_cast<qvworker *>(kernel()->worker(kernel(), &spec1, 0, 0));
      auto *w2 = static_cast<qvworker *>(kernel()->worker(kernel(), &spec2, 0, 0));
      ASSERT_NE(nullptr, w1);
      poll_until_set(ends[0]);
      if (std::string(value) == "nomem") {
        ASSERT_NE(nullptr, w2);
        poll_until_set(ends[1]);
        EXPECT_FALSE(first.got[0]);
        EXPECT_TRUE(first.got[1]);
        EXPECT_TRUE(second.got[0] && second.got[1]);
        w2->release(w2);
      } else {
        EXPECT_EQ(nullptr, w2);
        EXPECT_TRUE(first.got[0] && first.got[1]);
      }
      w1->release(w1);
      for (auto *o : ends) o->release(o);
      // The procedure's own thread is not touched.
      EXPECT_NE(nullptr, pool->alloc2(pool, 8, 0));
      pool->destroy(pool);
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
}

// With an ordinal the fault passes over the workers before it: the third worker of the step
// is the one whose first allocation fails, or the one that does not start.
TEST(FaultSwitches, AnOrdinalSendsTheFaultToTheStepsNthWorker) {
  for (const char *value : {"nomem", "nostart"}) {
    TestHost t;
    t.session().set_macro("_testworkerfail", value);
    t.session().set_macro("_testworkerfailnth", "3");
    t.run([&] {
      const uint32_t flags = 0x10000001u;
      zpool *pool = kernel()->namedpool(kernel(), &flags, 0, nullptr);
      struct Alloc {
        zpool *pool;
        bool got = false;
      };
      Alloc allocs[4] = {{pool}, {pool}, {pool}, {pool}};
      qvworkerstart one_block = [](void *p) -> int32_t {
        auto *a = static_cast<Alloc *>(p);
        a->got = a->pool->alloc2(a->pool, 64, 0) != nullptr;
        return 0;
      };
      qvsyncobj *ends[4];
      qvworker *workers[4];
      for (int i = 0; i < 4; ++i) {
        ends[i] = make_object();
        qvworkerspec spec{one_block, &allocs[i], ends[i], qvworker_stepowned, 0};
        workers[i] = static_cast<qvworker *>(kernel()->worker(kernel(), &spec, 0, 0));
        // In order: the ordinal counts workers as the step asks for them.
        if (workers[i] != nullptr) poll_until_set(ends[i]);
      }
      const bool nomem = std::string(value) == "nomem";
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nomem || i != 2, workers[i] != nullptr) << value << " " << i;
        EXPECT_EQ(i != 2, allocs[i].got) << value << " " << i;
        if (workers[i] != nullptr) workers[i]->release(workers[i]);
        ends[i]->release(ends[i]);
      }
      pool->destroy(pool);
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
}

TEST(FaultSwitches, TheMergesFirstAllocationFailsOnceAfterATreeWalkWhileWorkersLive) {
  TestHost t;
  t.session().set_macro("_testworkerfail", "merge");
  t.run([&] {
    zpool *pool = qvpoolnew(nullptr, 1024, 0x1006);
    qvtree *tree = make_tree(t);
    // No worker lives yet: a walk changes nothing.
    tree->first(tree->state);
    EXPECT_NE(nullptr, pool->alloc(pool, 64, 0));
    Worker w;
    w.tree = tree;
    w.start();
    EXPECT_NE(nullptr, pool->alloc(pool, 64, 0));
    tree->first(tree->state);
    EXPECT_EQ(nullptr, pool->alloc(pool, 64, 0));
    EXPECT_NE(nullptr, pool->alloc(pool, 64, 0));
    tree->first(tree->state);  // once a step
    EXPECT_NE(nullptr, pool->alloc(pool, 64, 0));
    w.finish();
    tree->destroy(tree);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(FaultSwitches, TheNamedSynchronisationObjectIsNotMadeAndTheNamedModuleNotLoaded) {
  TestHost t;
  t.session().set_macro("_testnopoolobj", "3");
  t.session().set_macro("_testloadfail", "qvlevels");
  t.run([&] {
    qvsyncobj *made[5];
    for (auto &o : made) o = make_object();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i == 2, made[i] == nullptr) << i;
    for (auto *o : made) {
      if (o) o->release(o);
    }
    qvkernel *k = t.host().kernel().record();
    EXPECT_EQ(nullptr, k->load(k, u"qvlevels", 8, nullptr));
    void *trees = k->load(k, u"qvsorttree", 10, nullptr);
    EXPECT_NE(nullptr, trees);
    void *formats = k->load(k, u"qvformat", 8, nullptr);
    EXPECT_NE(nullptr, formats);
    // A name cut short is no module's name.
    EXPECT_EQ(nullptr, k->load(k, u"qvsorttree", 6, nullptr));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

}  // namespace

}  // namespace fault_switches_test
