// A wait for several synchronisation objects while each allocation of its start fails in turn:
// a wait that finds no memory to list itself on every object leaves itself on none, so that a
// later set signals no waiter that is gone (one on the wait's own stack).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "zuv/kernel/memory_limit.h"
#include "zuv/threads/sync_object.h"

namespace {

using zuv::threads::SyncObject;

TEST(SyncWaitFaults, AWaitThatFindsNoMemoryLeavesNoWaiterOnAnyObject) {
  uint64_t failed = 0;
  for (uint64_t nth = 1;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    // Objects of their own each time: a list that has held a waiter keeps its room.
    std::vector<SyncObject *> objects{new SyncObject, new SyncObject, new SyncObject};
    int32_t found = -1;
    bool threw = false;
    zuv::fail_nth_allocation_for_tests(nth);
    try {
      found = zuv::threads::wait_any(objects, 0, nullptr);
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    zuv::fail_nth_allocation_for_tests(0);
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(0u, objects[i]->waiting()) << "object " << i;
    for (SyncObject *o : objects) o->release();
    if (!threw) {
      EXPECT_EQ(3, found);  // none was set, and the wait had no time
      break;
    }
    ++failed;
  }
  EXPECT_EQ(3u, failed);  // one allocation for each object's list of waiters
}

}  // namespace
