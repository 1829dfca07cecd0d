/*
 * Reads the size of physical memory from the system and advises it to back large row areas with
 * huge pages.
 */
#include "zuv/data/row_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zuv {

uint64_t machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 when it cannot tell; no limit applies then.
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
}

void ask_for_huge_pages(void *memory, size_t bytes) {
  constexpr size_t kLarge = size_t{32} << 20;
  if (bytes < kLarge) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGE_SIZE));
  // madvise needs a page boundary to start from, so both ends are rounded inward.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) / page * page;
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zuv
