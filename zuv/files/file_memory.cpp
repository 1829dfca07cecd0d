#include "zuv/files/file_memory.h"

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>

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

}  // namespace

FileMemory::~FileMemory() {
  if (base_ != nullptr) munmap(base_, capacity_);
}

bool FileMemory::reserve(int64_t bytes) {
  if (bytes <= capacity()) return true;
  if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) return false;
  const size_t room = rounded_room(bytes);
  void *grown = base_ == nullptr ? mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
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
  constexpr size_t kAhead = size_t{2} << 20;
  if (end <= 0 || static_cast<size_t>(end) <= populated_) return;
  const size_t to = std::min(capacity_, rounded_room(std::max<int64_t>(end, static_cast<int64_t>(populated_ + kAhead))));
  if (to <= populated_) return;
  // Where the kernel cannot (before 5.14, or short of memory) the writes fault the pages in.
  madvise(base_ + populated_, to - populated_, MADV_POPULATE_WRITE);
  populated_ = to;
}

void FileMemory::release_pages() {
  if (base_ != nullptr) madvise(base_, capacity_, MADV_DONTNEED);
  populated_ = 0;
}

void FileMemory::release_pages_before(int64_t bytes) {
  if (base_ == nullptr || bytes <= 0) return;
  const size_t whole = std::min(static_cast<size_t>(bytes), capacity_) / page_size() * page_size();
  if (whole > 0) madvise(base_, whole, MADV_DONTNEED);
}

}  // namespace zuv
