// What a utility file costs in memory: only the pages written, and a few megabytes ahead of the
// writes, are resident, and emptying or closing the file gives them back.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuv/files/file_memory.h"
#include "zuv/files/utility_file.h"

namespace {

// Resident pages among the bytes at p.
size_t resident_pages(const uint8_t *p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p) / page * page;
  const size_t pages = (reinterpret_cast<uintptr_t>(p) + bytes - begin + page - 1) / page;
  std::vector<unsigned char> in(pages);
  EXPECT_EQ(0, mincore(reinterpret_cast<void *>(begin), pages * page, in.data()));
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

TEST(FileMemory, OnlyWrittenPagesAreResidentAndReleasedPagesGoBack) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
  zuv::FileMemory m;
  ASSERT_TRUE(m.reserve(64 * static_cast<int64_t>(page)));
  ASSERT_GE(m.capacity(), 64 * static_cast<int64_t>(page));
  // Counted in small pages, whatever the system's huge-page setting.
  madvise(m.data(), static_cast<size_t>(m.capacity()), MADV_NOHUGEPAGE);
  for (size_t i = 0; i < 10 * page; ++i) m.data()[i] = 0x11;
  EXPECT_EQ(10u, resident_pages(m.data(), static_cast<size_t>(m.capacity())));
  // Grown: the written bytes come along, however the room moved, and nothing more is resident.
  ASSERT_TRUE(m.reserve(4096 * static_cast<int64_t>(page)));
  EXPECT_EQ(10u, resident_pages(m.data(), static_cast<size_t>(m.capacity())));
  EXPECT_EQ(0x11, m.data()[0]);
  EXPECT_EQ(0x11, m.data()[10 * page - 1]);
  m.release_pages();
  EXPECT_EQ(0u, resident_pages(m.data(), static_cast<size_t>(m.capacity())));
  EXPECT_GE(m.capacity(), 4096 * static_cast<int64_t>(page));
  // Refused without harm: a room no mapping can be.
  EXPECT_FALSE(m.reserve(INT64_MAX));
  m.data()[0] = 0x22;
  EXPECT_EQ(0x22, m.data()[0]);
}

TEST(FileMemory, PagesAreMadeResidentAheadOfTheWritesByAFewMegabytesAtMost) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE)), mb = size_t{1} << 20;
  zuv::FileMemory m;
  ASSERT_TRUE(m.reserve(static_cast<int64_t>(16 * mb)));
  madvise(m.data(), static_cast<size_t>(m.capacity()), MADV_NOHUGEPAGE);
  const size_t all = static_cast<size_t>(m.capacity());
  m.populate_to(1);
  if (resident_pages(m.data(), all) == 0) GTEST_SKIP() << "the kernel does not make pages ahead";
  for (const size_t end : {size_t{1}, 3 * mb, 3 * mb + 1, 7 * mb, 16 * mb}) {
    SCOPED_TRACE(end);
    m.populate_to(static_cast<int64_t>(end));
    const size_t resident = resident_pages(m.data(), all) * page;
    EXPECT_GE(resident, end);
    EXPECT_LE(resident, std::min(all, end + 4 * mb));
  }
  // Never past the room, and made afresh after the pages went back.
  m.populate_to(static_cast<int64_t>(64 * mb));
  EXPECT_EQ(all, resident_pages(m.data(), all) * page);
  m.release_pages();
  EXPECT_EQ(0u, resident_pages(m.data(), all));
  m.populate_to(static_cast<int64_t>(mb));
  EXPECT_GE(resident_pages(m.data(), all) * page, mb);
}

TEST(FileMemory, EmptyingAUtilityFileGivesItsPagesBack) {
  zuv::UtilityFile f("QRNDATA");
  const std::vector<uint8_t> record(100000, 0x33);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(f.write(record.data(), static_cast<int64_t>(record.size())));
  const size_t written = 40 * record.size();
  EXPECT_GE(resident_pages(f.data(), written) * static_cast<size_t>(sysconf(_SC_PAGE_SIZE)), written);
  f.empty();
  EXPECT_EQ(0, f.size());
  EXPECT_EQ(0u, resident_pages(f.data(), written));
  // Written again, it holds the new bytes only.
  ASSERT_TRUE(f.write(record.data(), 10));
  EXPECT_EQ(10, f.size());
  EXPECT_EQ(0x33, f.data()[9]);
}

}  // namespace
