// A pool block that grows while each allocation fails in turn: whether growing fails or
// succeeds, the pool lists the one block the caller holds, with its bytes kept, and frees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/pool.h"

namespace {

TEST(PoolFaults, AGrowingBlockStaysListedWhicheverAllocationFails) {
  constexpr int64_t kOld = 24, kNew = 4096;  // a move to a larger chunk, not growth in place
  const auto fill = [](void *block) {
    for (int64_t i = 0; i < kOld; ++i) static_cast<unsigned char *>(block)[i] = static_cast<unsigned char>(i + 1);
  };
  uint64_t total = 0;
  {
    zuv::PoolSet set;
    zuv::Pool *pool = set.create("counted");
    void *block = pool->allocate(kOld, 0);
    ASSERT_NE(nullptr, block);
    zuv::fail_nth_allocation_for_tests(UINT64_MAX);
    ASSERT_NE(nullptr, pool->reallocate(block, kOld, kNew, zpool_zero));
    zuv::fail_nth_allocation_for_tests(0);
    total = zuv::allocations_counted();
  }
  ASSERT_GT(total, 0u);
  for (uint64_t nth = 1; nth <= total; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    zuv::PoolSet set;
    zuv::Pool *pool = set.create("grown");
    // Other blocks around it, so that the list holds more than the one entry.
    for (int k = 0; k < 20; ++k) ASSERT_NE(nullptr, pool->allocate(8, 0));
    void *block = pool->allocate(kOld, 0);
    ASSERT_NE(nullptr, block);
    fill(block);
    void *held = nullptr;
    bool threw = false;
    zuv::fail_nth_allocation_for_tests(nth);
    try {
      held = pool->reallocate(block, kOld, kNew, zpool_zero);
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    zuv::fail_nth_allocation_for_tests(0);
    EXPECT_FALSE(threw);  // a pool tells of memory that ran out by a null block
    const bool grown = held != nullptr;
    if (!grown) held = block;  // growing failed: the old block is still the caller's
    EXPECT_EQ(21u, pool->blocks());
    EXPECT_EQ(20 * 8 + (grown ? kNew : kOld), pool->bytes());
    for (int64_t i = 0; i < kOld; ++i) {
      ASSERT_EQ(static_cast<unsigned char>(i + 1), static_cast<unsigned char *>(held)[i]) << "byte " << i;
    }
    if (grown) {
      for (int64_t i = kOld; i < kNew; ++i) ASSERT_EQ(0, static_cast<unsigned char *>(held)[i]) << "byte " << i;
    }
    EXPECT_TRUE(pool->release(held));
    EXPECT_EQ(20u, pool->blocks());
  }
}

}  // namespace
