/*
 * Serves a zpool from the C heap and lists the live blocks. The static callbacks find their
 * TestPool through the pool's host pointer, and the destructor frees what was not released.
 */
#include "tests/support/test_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zuv::test {

TestPool::TestPool() {
  pool_.alloc = &TestPool::alloc;
  pool_.free = &TestPool::release;
  pool_.host = this;
}

TestPool::~TestPool() {
  for (void *b : blocks_) std::free(b);
}

void *TestPool::alloc(zpool *pool, int64_t size, uint32_t flags) {
  auto *self = static_cast<TestPool *>(pool->host);
  // Sizes of zero or below become one byte.
  const size_t n = static_cast<size_t>(size > 0 ? size : 1);
  void *b = (flags & zpool_zero) ? std::calloc(1, n) : std::malloc(n);
  if (!(flags & zpool_zero)) std::memset(b, 0xA5, n);
  self->blocks_.push_back(b);
  return b;
}

int32_t TestPool::release(zpool *pool, void *block, int64_t, int32_t) {
  auto *self = static_cast<TestPool *>(pool->host);
  auto it = std::find(self->blocks_.begin(), self->blocks_.end(), block);
  // A block not listed, such as one already released, is refused with -1.
  if (it == self->blocks_.end()) return -1;
  std::free(block);
  self->blocks_.erase(it);
  return 0;
}

}  // namespace zuv::test
