// The kernel object's slots as the module reaches them through the host record: services the
// host lacks, the pools made under the parent pool, and extension modules loaded by name.
#include <gtest/gtest.h>

#include <memory>

#include "base/globals.h"
#include "tests/support/test_host.h"
#include "zuv/ext/modules.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

TEST(KernelSlots, ServicesTheHostLacksAnswerAsAbsent) {
  TestHost t;
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    ASSERT_NE(nullptr, k);
    // A worker without a start routine, a module without a name, an encoding without a
    // transcoder (word 0) are not to be had.
    const unsigned char zero32[32] = {};
    EXPECT_EQ(nullptr, k->worker(k, zero32, 0, 0));
    const char16_t unknown[] = u"qvnosuchmodule";
    EXPECT_EQ(nullptr, k->load(k, unknown, 14, nullptr));
    qvencoding *enc = k->encoding;
    ASSERT_NE(nullptr, enc);
    EXPECT_EQ(nullptr, enc->make_input_transcoder(enc, 0, 0, 0));
    EXPECT_EQ(nullptr, enc->make_result_transcoder(enc, 0, 0, 0));
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(KernelPools, PoolsUnderTheParentAreCurrentUntilDeletedAndGoWithTheStep) {
  TestHost t;
  size_t pools_before = 0;
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    zpool *parent = k->parentpool;
    ASSERT_NE(nullptr, parent);
    pools_before = t.host().step()->pools().size();
    unsigned char desc[64] = {};
    zpool *pool = k->pool(k, desc, parent, 0);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(pools_before + 1, t.host().step()->pools().size());
    // Kernel pools hand out zero-filled blocks.
    auto *block = static_cast<unsigned char *>(pool->alloc2(pool, 256, 0));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, block[255]);
    pool->free2(pool, block);
    EXPECT_EQ(0u, zuv::Pool::from(pool)->blocks());
    // The parent's current pool: set, read back as the one before, cleared.
    EXPECT_EQ(nullptr, parent->current(parent, pool, 0));
    EXPECT_EQ(pool, parent->current(parent, nullptr, 0));
    EXPECT_EQ(nullptr, parent->current(parent, pool, 0));
    // Deleting the current pool leaves the parent without one.
    EXPECT_NE(nullptr, pool->alloc2(pool, 100, 0));
    pool->destroy(pool);
    EXPECT_EQ(pools_before, t.host().step()->pools().size());
    EXPECT_EQ(nullptr, zuv::Pool::from(parent)->current());
    // Only a child of the parent can be current; only the parent can be a parent.
    zpool *task = qrn_host->task->pool;
    EXPECT_EQ(nullptr, parent->current(parent, task, 0));
    EXPECT_EQ(nullptr, zuv::Pool::from(parent)->current());
    EXPECT_EQ(nullptr, k->pool(k, desc, task, 0));
    // A pool that is never deleted goes with the step.
    zpool *kept = k->pool(k, desc, parent, 0);
    ASSERT_NE(nullptr, kept);
    parent->current(parent, kept, 0);
  });
  EXPECT_FALSE(t.last_step().failed());
  // Outside a step there is no pool to be had.
  qvkernel *k = t.host().kernel().record();
  EXPECT_EQ(nullptr, k->pool(k, nullptr, k->parentpool, 0));
  // The step's end took the pool, and with it the parent's current pool.
  t.run([] {});
  EXPECT_EQ(nullptr, zuv::Pool::from(k->parentpool)->current());
}

// A module for the tests: counts the objects alive.
int g_alive = 0;
zpool *g_pool_seen = nullptr;

struct CountedModule : zuv::ext::Module {
  qvxmodule record{};
  CountedModule() { ++g_alive; }
  ~CountedModule() override { --g_alive; }
  qvxmodule *iface() override { return &record; }
};

std::unique_ptr<zuv::ext::Module> make_counted(zpool *pool) {
  g_pool_seen = pool;
  return std::make_unique<CountedModule>();
}

TEST(KernelLoad, FindsAModuleByItsExactNameAndLengthAndReleasesIt) {
  TestHost t;
  t.host().kernel().modules().add("qvtestmod", make_counted);
  g_alive = 0;
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    zpool *pool = qrn_host->task->pool;
    const char16_t name[] = u"qvtestmodXYZ";
    // Too short, too long, other case: no module.
    EXPECT_EQ(nullptr, k->load(k, name, 8, pool));
    EXPECT_EQ(nullptr, k->load(k, name, 10, pool));
    EXPECT_EQ(nullptr, k->load(k, u"QVTESTMOD", 9, pool));
    EXPECT_EQ(nullptr, k->load(k, name, 0, pool));
    EXPECT_EQ(nullptr, k->load(k, name, -1, pool));
    EXPECT_EQ(nullptr, k->load(k, nullptr, 9, pool));
    auto *m = static_cast<qvxmodule *>(k->load(k, name, 9, pool));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(pool, g_pool_seen);
    EXPECT_NE(nullptr, m->cls);
    EXPECT_EQ(1, g_alive);
    m->release(m);
    EXPECT_EQ(0, g_alive);
    // Loaded twice, released once: the other goes with the step.
    auto *a = static_cast<qvxmodule *>(k->load(k, name, 9, nullptr));
    auto *b = static_cast<qvxmodule *>(k->load(k, name, 9, nullptr));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(2, g_alive);
    a->release(a);
    EXPECT_EQ(1, g_alive);
  });
  t.run([] {});
  EXPECT_EQ(0, g_alive);
  // The test switch refuses the module it names.
  t.session().set_macro("_testloadfail", "QVTestMod");
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    EXPECT_EQ(nullptr, k->load(k, u"qvtestmod", 9, nullptr));
  });
  t.session().set_macro("_testloadfail", "qvother");
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    auto *m = static_cast<qvxmodule *>(k->load(k, u"qvtestmod", 9, nullptr));
    ASSERT_NE(nullptr, m);
    m->release(m);
  });
  EXPECT_EQ(0, g_alive);
}

}  // namespace
