// The host's invariant checks, on one the module relies on: a block goes back to the pool that
// gave it. In the builds that test invariants a block freed to another pool stops the process
// with a log line that names the condition; the product build answers -1 and goes on.
#include <gtest/gtest.h>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/log.h"

namespace {

TEST(Invariant, ABlockFreedToAnotherPoolBreaksOne) {
  zuv::test::TestHost host;
  host.run([&] {
    zpool *giver = qvpoolnew(nullptr, 1024, 0);
    zpool *other = qvpoolnew(nullptr, 1024, 0);
    void *block = giver->alloc(giver, 64, 0);
    ASSERT_NE(nullptr, block);
#ifdef QUARNEL_INVARIANTS
    EXPECT_DEATH(
        {
          host.log().set_echo(true);  // the test host keeps its log off standard error
          other->free(other, block, -1, 4);
        },
        "internal problem of the host: .*pool.cpp:[0-9]+: invariant broken: block_was_in_pool");
#else
    EXPECT_EQ(-1, other->free(other, block, -1, 4));
#endif
    EXPECT_EQ(0, giver->free(giver, block, -1, 4));
  });
}

}  // namespace
