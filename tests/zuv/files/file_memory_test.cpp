// What a utility file costs in memory: only the pages written, and a few megabytes ahead of the
// writes, are resident, and emptying or closing the file gives them back; made on the page
// maker's thread, the pages ahead are as many, and the bytes written stay what they were.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "zuv/files/file_memory.h"
#include "zuv/files/page_maker.h"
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

// The page maker works on its own time: its ranges are waited for by polling.
void wait_for_the_page_maker() {
  for (int i = 0; i < 2000 && zuv::PageMaker::shared().waiting() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(0, zuv::PageMaker::shared().waiting());
}

uint8_t byte_at(size_t i) { return static_cast<uint8_t>(i * 7 + i / 4096); }

// With one maker or several: each maker a huge page ahead of the writes.
class PageMakers : public ::testing::TestWithParam<int> {};

TEST_P(PageMakers, PagesMadeByThePageMakerComeAheadOfTheWritesAndTheBytesWrittenStay) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE)), mb = size_t{1} << 20;
  const int makers = GetParam();
  const size_t lead = 2 * mb * static_cast<size_t>(makers);
  zuv::FileMemory m(zuv::FreshPages::by_maker, makers);
  ASSERT_TRUE(m.reserve(static_cast<int64_t>(16 * mb)));
  m.populate_to(1);
  wait_for_the_page_maker();
  if (resident_pages(m.data(), static_cast<size_t>(m.capacity())) == 0)
    GTEST_SKIP() << "the kernel does not make pages ahead";
  // Written a megabyte at a time while the room grows (and moves) under the maker's ranges.
  size_t written = 0;
  for (size_t end = mb; end <= 96 * mb; end += mb) {
    if (static_cast<int64_t>(end) > m.capacity()) {
      ASSERT_TRUE(m.reserve(2 * m.capacity()));
    }
    m.populate_to(static_cast<int64_t>(end));
    for (; written < end; ++written) m.data()[written] = byte_at(written);
  }
  wait_for_the_page_maker();
  const size_t all = static_cast<size_t>(m.capacity()), resident = resident_pages(m.data(), all) * page;
  EXPECT_GE(resident, written);
  EXPECT_LE(resident, written + lead + 2 * mb);
  for (size_t i = 0; i < written; ++i) ASSERT_EQ(byte_at(i), m.data()[i]) << i;
  // Made further ahead, then the writes stop: what lies past the huge page they end in goes.
  m.populate_to(static_cast<int64_t>(written + 6 * mb));
  wait_for_the_page_maker();
  EXPECT_GE(resident_pages(m.data(), all) * page, written + 6 * mb);
  m.release_ahead_of(static_cast<int64_t>(written));
  EXPECT_LE(resident_pages(m.data(), all) * page, written + 2 * mb);
  for (size_t i = 0; i < written; ++i) ASSERT_EQ(byte_at(i), m.data()[i]) << i;
  // Given back with ranges still asked for, the pages stay given back: none is made after.
  m.release_pages();
  for (size_t end = written + 8 * mb; end <= all; end += 4 * mb) m.populate_to(static_cast<int64_t>(end));
  m.release_pages();
  wait_for_the_page_maker();
  EXPECT_EQ(0u, resident_pages(m.data(), all));
}

INSTANTIATE_TEST_SUITE_P(FileMemory, PageMakers, ::testing::Values(1, 3));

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
