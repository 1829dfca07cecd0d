// Pages one utility file is done with become the pages of the next file that grows: every file
// keeps exactly the bytes it wrote however its pages came and went, and no page of a file that
// is written again, moved or closed is handed to another.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/resident_pages.h"
#include "zuv/files/file_memory.h"
#include "zuv/files/spare_pages.h"
#include "zuv/files/utility_file.h"

namespace spare_pages_test {

namespace {

constexpr int64_t kMb = int64_t{1} << 20;

uint8_t byte_at(int64_t i, int pattern) { return static_cast<uint8_t>((i * 131 + pattern * 17 + i / 4096) & 0xff); }

void write_pattern(zuv::UtilityFile &f, int64_t bytes, int pattern) {
  std::vector<uint8_t> block(static_cast<size_t>(kMb / 4));
  for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(block.size())) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), bytes - at);
    for (int64_t i = 0; i < n; ++i) block[static_cast<size_t>(i)] = byte_at(f.position() + i, pattern);
    ASSERT_TRUE(f.write(block.data(), n));
  }
}

// The offset of the first byte from `from` to `to` that is not the pattern's; -1 when none.
int64_t first_wrong_byte(const zuv::UtilityFile &f, int64_t from, int64_t to, int pattern) {
  EXPECT_LE(to, f.size());
  to = std::min(to, f.size());
  for (int64_t i = from; i < to; ++i) {
    if (f.data()[i] != byte_at(i, pattern)) return i;
  }
  return -1;
}

// Reads the file from its start up to `to` and gives the memory before it back.
void read_and_release(zuv::UtilityFile &f, int64_t to) {
  f.rewind();
  ASSERT_NE(nullptr, f.view(to));
  f.release_before_position();
}

// Whether this kernel moves pages and leaves their place mapped (Linux 5.7 on).
bool pages_can_move() {
  const size_t n = zuv::kSpareChunk;
  void *a = mmap(nullptr, 2 * n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (a == MAP_FAILED) return false;
  auto *p = static_cast<uint8_t *>(a);
  p[0] = 1;
  const bool moved = mremap(p, n, n, MREMAP_MAYMOVE | MREMAP_FIXED | 4 /* MREMAP_DONTUNMAP */, p + n) != MAP_FAILED;
  munmap(a, 2 * n);
  return moved;
}

TEST(SparePages, PagesAFileIsDoneWithBecomeThePagesOfTheFileWrittenFromIt) {
  if (!pages_can_move()) GTEST_SKIP() << "the kernel does not move pages";
  auto &spare = zuv::SparePages::shared();
  ASSERT_EQ(0u, spare.kept());
  const size_t taken = spare.taken();
  zuv::UtilityFile done("QRNDATA"), next("QRNLREG");
  write_pattern(done, 32 * kMb, 1);
  // Read a megabyte at a time, its memory given back as it goes, while the next file is
  // written as long again: its pages are mostly the done file's.
  done.rewind();
  for (int64_t at = 0; at < 32 * kMb; at += kMb) {
    ASSERT_NE(nullptr, done.view(kMb));
    write_pattern(next, kMb, 2);
    done.release_before_position();
  }
  EXPECT_GE(spare.taken() - taken, 10u);
  EXPECT_LE(spare.kept(), zuv::kMaxSpareChunks);
  EXPECT_EQ(-1, first_wrong_byte(next, 0, 32 * kMb, 2));
  // Growing far past the room that took the pages keeps every byte, and every page the done
  // file gave went back or moved (but for those kept, and the last huge page, not yet whole).
  write_pattern(next, 96 * kMb, 2);
  EXPECT_EQ(-1, first_wrong_byte(next, 0, 128 * kMb, 2));
  const std::vector<bool> pages = zuv::test::resident_pages(done.data(), 32 * kMb);
  const int64_t page = 32 * kMb / static_cast<int64_t>(pages.size());
  EXPECT_GE(static_cast<int64_t>(spare.kept() * zuv::kSpareChunk + zuv::kSpareChunk),
            std::count(pages.begin(), pages.end(), true) * page);
}

TEST(SparePages, AFileReadWhileNoOtherGrowsGivesItsPagesBackAtOnce) {
  zuv::UtilityFile alone("QRNDATA");
  write_pattern(alone, 16 * kMb, 1);
  read_and_release(alone, 16 * kMb);
  EXPECT_EQ(0u, zuv::SparePages::shared().kept());
  const std::vector<bool> pages = zuv::test::resident_pages(alone.data(), 16 * kMb);
  EXPECT_EQ(std::vector<bool>(pages.size(), false), pages);
}

TEST(SparePages, AFileWrittenAgainWhereItReleasedPagesKeepsWhatItWrites) {
  auto &spare = zuv::SparePages::shared();
  zuv::UtilityFile again("QRNDATA"), other("QRNLREG");
  write_pattern(again, 16 * kMb, 1);
  write_pattern(other, 8 * kMb, 2);  // asks for pages
  read_and_release(again, 16 * kMb);
  if (pages_can_move()) {
    ASSERT_LT(0u, spare.kept());
  }
  // Back to its start and written over: its pages are its own again, whoever grows next.
  again.rewind();
  EXPECT_EQ(0u, spare.kept());
  write_pattern(again, 16 * kMb, 3);
  write_pattern(other, 24 * kMb, 2);
  EXPECT_EQ(-1, first_wrong_byte(again, 0, 16 * kMb, 3));
  EXPECT_EQ(-1, first_wrong_byte(other, 0, 32 * kMb, 2));
  // The same after a seek into the released bytes.
  write_pattern(other, 8 * kMb, 2);
  read_and_release(again, 16 * kMb);
  if (pages_can_move()) {
    ASSERT_LT(0u, spare.kept());
  }
  ASSERT_TRUE(again.seek(4 * kMb));
  EXPECT_EQ(0u, spare.kept());
}

TEST(SparePages, NoPageOfAClosedOrMovedFileIsHandedOut) {
  auto &spare = zuv::SparePages::shared();
  zuv::UtilityFile other("QRNLREG");
  {
    zuv::UtilityFile closed("QRNDATA");
    write_pattern(closed, 16 * kMb, 1);
    write_pattern(other, 8 * kMb, 2);
    read_and_release(closed, 16 * kMb);
    if (pages_can_move()) {
      ASSERT_LT(0u, spare.kept());
    }
  }
  EXPECT_EQ(0u, spare.kept());
  // Room that grows after offering pages may move: they are no longer offered.
  zuv::FileMemory room;
  ASSERT_TRUE(room.reserve(8 * kMb));
  room.populate_to(8 * kMb);
  write_pattern(other, 8 * kMb, 2);
  room.release_pages_before(6 * kMb);
  if (pages_can_move()) {
    ASSERT_LT(0u, spare.kept());
  }
  ASSERT_TRUE(room.reserve(64 * kMb));
  EXPECT_EQ(0u, spare.kept());
  write_pattern(other, 16 * kMb, 2);
  EXPECT_EQ(-1, first_wrong_byte(other, 0, 32 * kMb, 2));
}

}  // namespace

}  // namespace spare_pages_test
