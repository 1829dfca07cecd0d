// Host memory pools. A pool hands out blocks through the entries of its zpool header and
// frees every block still held when it is destroyed. Pools are safe to use from several
// threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/hostrec.h"

namespace zuv {

class PoolSet;

class Pool {
 public:
  Pool(PoolSet *owner, std::string name);
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  zpool *iface() { return &header_; }
  static Pool *from(zpool *pool);  // null when the header is not one of ours

  // Null on failure or for a negative size; a zero size gives a block of its own.
  void *allocate(int64_t size, uint32_t flags);
  // Keeps the old block valid on failure; bytes beyond the old size are zeroed when flags
  // ask for zero-filled memory.
  void *reallocate(void *block, int64_t oldsize, int64_t newsize, uint32_t flags);
  // A test switch: the next allocation that the calling thread asks of any pool fails.
  static void fail_next_allocation_on_this_thread();
  // False when the block does not belong to this pool.
  bool release(void *block);

  const std::string &name() const { return name_; }
  PoolSet *owner() const { return owner_; }

  // A pool made under a parent: the parent must outlive it. Only such a child can be made
  // the parent's current pool, and it stops being current when it goes.
  void set_parent(Pool *parent) { parent_ = parent; }
  Pool *parent() const { return parent_; }
  // False, changing nothing, for a pool that is neither null nor a child of this one.
  bool make_current(Pool *child, Pool **before);
  Pool *current() const { return current_.load(); }
  size_t blocks() const;
  int64_t bytes() const;

 private:
  zpool header_;  // what the module holds; its host field points back at this pool (from())
  uint64_t magic_;
  PoolSet *owner_;
  std::string name_;
  Pool *parent_ = nullptr;
  std::atomic<Pool *> current_{nullptr};
  mutable std::mutex mutex_;
  std::unordered_map<void *, int64_t> blocks_;
  int64_t bytes_ = 0;
};

// Owns pools; destroying a pool through its header removes it here. What a step made is
// released with the step's set.
class PoolSet {
 public:
  PoolSet() = default;
  ~PoolSet();
  PoolSet(const PoolSet &) = delete;
  PoolSet &operator=(const PoolSet &) = delete;

  Pool *create(std::string name = std::string());
  bool destroy(Pool *pool);  // false when the pool is not in this set
  void clear();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Pool *, std::unique_ptr<Pool>> pools_;
};

}  // namespace zuv
