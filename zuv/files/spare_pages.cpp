#include "zuv/files/spare_pages.h"

#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <vector>

#ifndef MREMAP_DONTUNMAP
#define MREMAP_DONTUNMAP 4  // Linux 5.7; older kernels refuse it, and then nothing is kept
#endif

namespace zuv {
namespace {

struct Chunk {
  const void *owner;
  uint8_t *at;
};

std::mutex chunks_lock;
std::vector<Chunk> chunks;  // under chunks_lock, and so are the three below
size_t asks = 0;            // chunks asked for and not yet kept, up to kMaxSpareChunks
const void *asker = nullptr;
size_t moves = 0;
// Cleared when the system cannot move pages; from then on nothing is kept.
std::atomic<bool> moves_work{true};

}  // namespace

SparePages &SparePages::shared() {
  static SparePages pages;
  return pages;
}

bool SparePages::offer(const void *owner, uint8_t *chunk) {
  if (!moves_work.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> hold(chunks_lock);
  if (asks == 0 || asker == owner || chunks.size() >= kMaxSpareChunks) return false;
  chunks.push_back({owner, chunk});
  --asks;
  return true;
}

bool SparePages::take_to(const void *owner, uint8_t *to) {
  std::lock_guard<std::mutex> hold(chunks_lock);
  if (asker != owner) asks = 0;
  asker = owner;
  if (asks < kMaxSpareChunks) ++asks;
  if (chunks.empty()) return false;
  const Chunk c = chunks.back();
  chunks.pop_back();
  void *moved = mremap(c.at, kSpareChunk, kSpareChunk, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to);
  if (moved != MAP_FAILED) {
    ++moves;
    return true;
  }
  // The destination is as it was; the chunk goes back to the system, and so do the others,
  // as the next move would fail the same way.
  moves_work.store(false, std::memory_order_relaxed);
  madvise(c.at, kSpareChunk, MADV_DONTNEED);
  for (const Chunk &k : chunks) madvise(k.at, kSpareChunk, MADV_DONTNEED);
  chunks.clear();
  return false;
}

size_t SparePages::forget(const void *owner) {
  std::lock_guard<std::mutex> hold(chunks_lock);
  size_t dropped = 0;
  std::erase_if(chunks, [owner, &dropped](const Chunk &c) {
    if (c.owner != owner) return false;
    madvise(c.at, kSpareChunk, MADV_DONTNEED);
    ++dropped;
    return true;
  });
  return dropped;
}

void SparePages::leave(const void *owner) {
  forget(owner);
  std::lock_guard<std::mutex> hold(chunks_lock);
  if (asker == owner) {
    asker = nullptr;
    asks = 0;
  }
}

size_t SparePages::kept() const {
  std::lock_guard<std::mutex> hold(chunks_lock);
  return chunks.size();
}

size_t SparePages::taken() const {
  std::lock_guard<std::mutex> hold(chunks_lock);
  return moves;
}

}  // namespace zuv
