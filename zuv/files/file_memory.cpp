#include "zuv/files/file_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "zuv/files/page_maker.h"
#include "zuv/files/spare_pages.h"

namespace zuv {
namespace {

size_t page_size() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
  return page;
}

size_t rounded_room(int64_t bytes) {
  const size_t page = page_size();
  return (static_cast<size_t>(bytes) + page - 1) / page * page;
}

uint8_t *chunk_at_or_after(uint8_t *p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + ((kSpareChunk - a % kSpareChunk) % kSpareChunk);
}

uint8_t *chunk_after(uint8_t *p) { return p + (kSpareChunk - reinterpret_cast<uintptr_t>(p) % kSpareChunk); }

}  // namespace

FileMemory::~FileMemory() {
  settle();
  SparePages::shared().leave(this);
  if (base_ != nullptr) munmap(base_, capacity_);
}

// A mapping that took chunks in is several mappings, which mremap cannot resize at once: each
// piece moves on its own, to the same offset of a new room (a piece that will not move is
// copied). Pieces begin and end at chunk boundaries, so no move spans two of them; only the
// bytes made resident are moved, as the rest were never written.
void *FileMemory::moved_in_pieces(size_t room) {
  void *fresh = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) return MAP_FAILED;
  madvise(fresh, room, MADV_HUGEPAGE);
  auto *to = static_cast<uint8_t *>(fresh);
  uint8_t *const end = base_ + std::min(populated_, capacity_);
  for (uint8_t *at = base_; at < end;) {
    uint8_t *const next = std::min(end, chunk_after(at));
    const size_t length = static_cast<size_t>(next - at);
    uint8_t *const target = to + (at - base_);
    if (mremap(at, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
      std::memcpy(target, at, length);
    }
    at = next;
  }
  munmap(base_, capacity_);
  return fresh;
}

bool FileMemory::reserve(int64_t bytes) {
  if (bytes <= capacity()) return true;
  if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) return false;
  const size_t room = rounded_room(bytes);
  // Chunks given away stay where they are: the mapping is about to move.
  if (base_ != nullptr) {
    settle();
    SparePages::shared().forget(this);
  }
  void *grown = base_ == nullptr ? mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                : in_pieces_     ? moved_in_pieces(room)
                                 : mremap(base_, capacity_, room, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) return false;
  // Huge pages, where the kernel hands them out on request: in the virtual machine measured,
  // the first touch of every small page cost about 5 us even after it was made resident (a
  // fifth of the whole step), and a huge page's once. Files below a huge page get none; the
  // hint stays with the mapping when it grows or moves.
  if (base_ == nullptr) madvise(grown, room, MADV_HUGEPAGE);
  base_ = static_cast<uint8_t *>(grown);
  capacity_ = room;
  return true;
}

void FileMemory::populate_to(int64_t end) {
  // The page maker is asked for the pages a huge page ahead of the writes for each of its
  // makers, and again when the writes come within half of that: they have that much writing
  // time to make them, side by side.
  constexpr size_t kAhead = size_t{2} << 20;
  const bool by_maker = fresh_ == FreshPages::by_maker;
  const size_t lead = by_maker ? kAhead * static_cast<size_t>(std::max(makers_, 1)) : kAhead;
  if (end <= 0 || static_cast<size_t>(end) + (by_maker ? lead / 2 : 0) <= populated_) return;
  const size_t ahead =
      by_maker ? static_cast<size_t>(end) + lead : std::max(static_cast<size_t>(end), populated_ + kAhead);
  const size_t to = std::min(capacity_, rounded_room(static_cast<int64_t>(ahead)));
  if (to <= populated_) return;
  // The chunks another file is done with come first, in the whole chunks of the range; the
  // rest is made afresh. Where the kernel cannot (before 5.14, or short of memory) the writes
  // fault the pages in.
  uint8_t *made = base_ + populated_;
  for (uint8_t *c = chunk_at_or_after(made); c + kSpareChunk <= base_ + to; c += kSpareChunk) {
    if (!SparePages::shared().take_to(this, c)) break;
    in_pieces_ = true;
    make_fresh(made, c);
    made = c + kSpareChunk;
  }
  make_fresh(made, base_ + to);
  populated_ = to;
}

void FileMemory::make_fresh(uint8_t *begin, uint8_t *end) {
  if (begin >= end) return;
  // A room below a few huge pages makes its own: handing over would cost more than the zeroing.
  if (fresh_ == FreshPages::by_maker && capacity_ >= 4 * kSpareChunk &&
      PageMaker::shared().make(this, begin, end, makers_)) {
    handed_ = true;
    return;
  }
  madvise(begin, static_cast<size_t>(end - begin), MADV_POPULATE_WRITE);
}

void FileMemory::settle() {
  if (!handed_) return;
  PageMaker::shared().settle(this);
  handed_ = false;
}

// Only the whole chunks past the one the bytes end in go: a huge page cut in two would be split.
void FileMemory::release_ahead_of(int64_t bytes) {
  if (base_ == nullptr) return;
  uint8_t *const keep =
      chunk_at_or_after(base_ + std::min(static_cast<size_t>(std::max<int64_t>(bytes, 0)), capacity_));
  if (keep >= base_ + populated_) return;
  settle();
  madvise(keep, static_cast<size_t>(base_ + populated_ - keep), MADV_DONTNEED);
  populated_ = static_cast<size_t>(keep - base_);
}

void FileMemory::release_pages() {
  settle();
  if (base_ != nullptr) {
    SparePages::shared().forget(this);
    madvise(base_, capacity_, MADV_DONTNEED);
  }
  populated_ = 0;
  released_ = 0;
}

// The whole chunks among the pages released are offered to the next file that grows, as far
// as they are resident and the spare pages have room; the other pages go back to the system.
// A resident chunk that the bytes end within waits for a later release, to be offered whole.
void FileMemory::release_pages_before(int64_t bytes) {
  if (base_ == nullptr || bytes <= 0) return;
  const size_t whole = std::min(static_cast<size_t>(bytes), capacity_) / page_size() * page_size();
  if (whole <= released_) return;
  settle();  // else pages released here could be made resident again
  uint8_t *done = base_ + released_;
  uint8_t *const resident = base_ + populated_;
  uint8_t *stop = base_ + whole;
  uint8_t *const last = chunk_after(stop - 1) - kSpareChunk;  // the chunk of the last byte
  if (last + kSpareChunk > stop && last + kSpareChunk <= resident) stop = std::max(done, last);
  for (uint8_t *c = chunk_at_or_after(done); c + kSpareChunk <= std::min(stop, resident); c += kSpareChunk) {
    if (!SparePages::shared().offer(this, c)) break;
    if (c > done) madvise(done, static_cast<size_t>(c - done), MADV_DONTNEED);
    done = c + kSpareChunk;
  }
  if (stop > done) madvise(done, static_cast<size_t>(stop - done), MADV_DONTNEED);
  released_ = static_cast<size_t>(std::max(stop, done) - base_);
}

void FileMemory::reuse_from(int64_t offset) {
  if (offset >= static_cast<int64_t>(released_)) return;
  SparePages::shared().forget(this);
  released_ = 0;
}

}  // namespace zuv
