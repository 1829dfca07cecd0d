// A memory pool over malloc for tests of module code that needs no host: blocks not zero
// filled on request are filled with 0xA5, so no reader can rely on zeros; every block goes
// with the pool.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hostrec.h"

namespace zuv::test {

class TestPool {
 public:
  TestPool();
  ~TestPool();
  TestPool(const TestPool &) = delete;
  TestPool &operator=(const TestPool &) = delete;
  zpool *pool() { return &pool_; }
  int64_t live() const { return static_cast<int64_t>(blocks_.size()); }  // blocks not freed

 private:
  static void *alloc(zpool *pool, int64_t size, uint32_t flags);
  static int32_t release(zpool *pool, void *block, int64_t size, int32_t mode);
  zpool pool_{};
  std::vector<void *> blocks_;
};

}  // namespace zuv::test
