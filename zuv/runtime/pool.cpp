#include "zuv/runtime/pool.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "zuv/kernel/memory_limit.h"
#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/invariant.h"

namespace zuv {
namespace {

constexpr uint64_t kPoolMagic = 0x5a55564c4f4f5031ull;  // marks a live host pool
// Larger requests fail as out of memory rather than reaching the allocator.
constexpr int64_t kLargestBlock = int64_t{1} << 40;

bool can_hold(int64_t size) {
  return size >= 0 && size <= kLargestBlock && fits_in_memory(static_cast<uint64_t>(size), 1);
}

// A planted fault (test switch): the next allocation of this thread fails.
thread_local bool t_fail_next = false;

// A block the system would not give: the reserve goes back, so that the procedure's handling of
// the failure has room.
void *exhausted() {
  release_memory_reserve();
  note_out_of_memory();
  return nullptr;
}

void *pool_alloc(zpool *p, int64_t size, uint32_t flags) {
  Pool *pool = Pool::from(p);
  return pool ? pool->allocate(size, flags) : nullptr;
}

int32_t pool_free(zpool *p, void *block, int64_t, int32_t) {
  Pool *pool = Pool::from(p);
  if (pool == nullptr || block == nullptr) return 0;
  const bool block_was_in_pool = pool->release(block);
  ZUV_INVARIANT(block_was_in_pool);  // a block goes back to the pool that gave it
  return block_was_in_pool ? 0 : -1;
}

void pool_destroy(zpool *p) {
  if (Pool *pool = Pool::from(p); pool && pool->owner()) pool->owner()->destroy(pool);
}

void *pool_alloc2(zpool *p, int64_t size, uint32_t) {
  // Blocks of kernel pools are always zero-filled.
  Pool *pool = Pool::from(p);
  return pool ? pool->allocate(size, zpool_zero) : nullptr;
}

void pool_free2(zpool *p, void *block) {
  if (Pool *pool = Pool::from(p); pool && block) {
    const bool block_was_in_pool = pool->release(block);
    ZUV_INVARIANT(block_was_in_pool);
  }
}

zpool *pool_current(zpool *p, zpool *c, int32_t) {
  Pool *pool = Pool::from(p);
  Pool *child = c == nullptr ? nullptr : Pool::from(c);
  Pool *before = nullptr;
  if (pool == nullptr || (c != nullptr && child == nullptr)) return nullptr;
  if (!pool->make_current(child, &before)) return nullptr;
  return before ? before->iface() : nullptr;
}

}  // namespace

bool Pool::make_current(Pool *child, Pool **before) {
  if (child != nullptr && child->parent_ != this) return false;
  *before = current_.exchange(child);
  return true;
}

Pool::Pool(PoolSet *owner, std::string name) : magic_(kPoolMagic), owner_(owner), name_(std::move(name)) {
  header_.alloc = pool_alloc;
  header_.free = pool_free;
  header_.destroy = pool_destroy;
  header_.alloc2 = pool_alloc2;
  header_.free2 = pool_free2;
  header_.host = this;
  header_.current = pool_current;
}

Pool::~Pool() {
  if (parent_ != nullptr) {
    Pool *self = this;
    parent_->current_.compare_exchange_strong(self, nullptr);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &[block, size] : blocks_) std::free(block);
  blocks_.clear();
  magic_ = 0;
}

Pool *Pool::from(zpool *pool) {
  if (pool == nullptr) return nullptr;
  auto *candidate = static_cast<Pool *>(pool->host);
  if (candidate == nullptr || &candidate->header_ != pool || candidate->magic_ != kPoolMagic) {
    return nullptr;
  }
  return candidate;
}

void Pool::fail_next_allocation_on_this_thread() { t_fail_next = true; }

void *Pool::allocate(int64_t size, uint32_t flags) {
  if (t_fail_next) {
    t_fail_next = false;
    return nullptr;
  }
  if (!can_hold(size)) return nullptr;
  if (allocation_fails()) return exhausted();
  const size_t n = size == 0 ? 1 : static_cast<size_t>(size);
  void *block = (flags & zpool_zero) ? std::calloc(1, n) : std::malloc(n);
  if (block == nullptr) return exhausted();
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    blocks_.emplace(block, size);
  } catch (const std::bad_alloc &) {
    std::free(block);  // a block the pool cannot list would never be freed
    return exhausted();
  }
  bytes_ += size;
  return block;
}

void *Pool::reallocate(void *block, int64_t oldsize, int64_t newsize, uint32_t flags) {
  if (block == nullptr) return allocate(newsize, flags);
  if (!can_hold(newsize)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return nullptr;
  const int64_t held = it->second;
  if (allocation_fails()) return exhausted();
  void *grown = std::realloc(block, newsize == 0 ? 1 : static_cast<size_t>(newsize));
  if (grown == nullptr) return exhausted();  // the old block stays valid and in the pool
  // The block's entry is moved to its new address, not made again: relisting it allocates
  // nothing, so a block that moved cannot be lost from the list (and never freed) or leave the
  // caller with the old address.
  auto entry = blocks_.extract(it);
  entry.key() = grown;
  entry.mapped() = newsize;
  blocks_.insert(std::move(entry));
  bytes_ += newsize - held;
  // Everything the old block held is kept, whatever old size the caller states.
  (void)oldsize;
  const int64_t kept = held;
  if ((flags & zpool_zero) && newsize > kept) {
    std::memset(static_cast<char *>(grown) + kept, 0, static_cast<size_t>(newsize - kept));
  }
  return grown;
}

bool Pool::release(void *block) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return false;
  bytes_ -= it->second;
  blocks_.erase(it);
  std::free(block);
  return true;
}

size_t Pool::blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

int64_t Pool::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

Pool *PoolSet::create(std::string name) {
  auto pool = std::make_unique<Pool>(this, std::move(name));
  Pool *raw = pool.get();
  std::lock_guard<std::mutex> lock(mutex_);
  pools_.emplace(raw, std::move(pool));
  return raw;
}

bool PoolSet::destroy(Pool *pool) {
  std::unique_ptr<Pool> doomed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pools_.find(pool);
    if (it == pools_.end()) return false;
    doomed = std::move(it->second);
    pools_.erase(it);
  }
  return true;
}

void PoolSet::clear() {
  std::unordered_map<Pool *, std::unique_ptr<Pool>> doomed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    doomed.swap(pools_);
  }
}

size_t PoolSet::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pools_.size();
}

PoolSet::~PoolSet() { clear(); }

}  // namespace zuv
