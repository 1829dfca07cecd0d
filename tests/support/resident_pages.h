// Which pages of a range of memory are resident, for tests of memory given back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace zuv::test {

// Whether the memory of each page of the range is resident.
inline std::vector<bool> resident_pages(const void *at, int64_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGE_SIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(at) + static_cast<uintptr_t>(bytes);
  std::vector<unsigned char> in((end - first + page - 1) / page);
  EXPECT_EQ(0, mincore(reinterpret_cast<void *>(first), end - first, in.data()));
  std::vector<bool> out;
  for (unsigned char c : in) out.push_back((c & 1) != 0);
  return out;
}

}  // namespace zuv::test
