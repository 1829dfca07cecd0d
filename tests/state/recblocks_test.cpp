// Work-file records in blocks: what a block writer leaves and a block reader hands out is what
// record-by-record calls write and read, across short last blocks; blocks are read in place, and
// a file's last read gives back the memory it is done with.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"
#include "tests/support/resident_pages.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"
#include "zuv/runtime/step.h"

namespace {

constexpr uint32_t kLength = 24;

std::vector<uint8_t> record(int i) {
  std::vector<uint8_t> r(kLength);
  for (uint32_t b = 0; b < kLength; ++b) r[b] = static_cast<uint8_t>(7 * i + b);
  return r;
}

TEST(RecordBlocks, WrittenAndReadInBlocksAsRecordByRecord) {
  zuv::test::TestHost host;
  host.run([] {
    for (int perblock : {1, 3, 4, 10, 64}) {
      void *file = nullptr;
      qvufopen(&file, nullptr);
      std::vector<uint8_t> wbuf(perblock * kLength), rbuf(perblock * kLength);
      qrn_recwriter w{file, wbuf.data(), kLength, perblock, 0};
      for (int i = 0; i < 10; ++i) qrn_recwriter_put(&w, record(i).data());
      qrn_recwriter_flush(&w);
      // The file holds the ten records in order, and nothing more.
      qvufreset(file, qvuf_rewind);
      for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> got(kLength);
        ASSERT_EQ(0, qvufread(file, got.data(), kLength)) << perblock << " " << i;
        EXPECT_EQ(record(i), got) << perblock << " " << i;
      }
      uint8_t more[kLength];
      EXPECT_NE(0, qvufread(file, more, kLength)) << perblock;

      // A pass of seven of them, record by record and block by block.
      qrn_recblocks r{file, rbuf.data(), kLength, perblock, 7, 0, 0, nullptr, 0, 0};
      qrn_recblocks_rewind(&r);
      for (int i = 0; i < 7; ++i) {
        const uint8_t *got = qrn_recblocks_next(&r);
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(0, std::memcmp(record(i).data(), got, kLength)) << perblock << " " << i;
      }
      EXPECT_EQ(nullptr, qrn_recblocks_next(&r));
      qrn_recblocks_rewind(&r);
      int seen = 0;
      const uint8_t *first = nullptr;
      while (const int32_t n = qrn_recblocks_block(&r, &first)) {
        EXPECT_LE(n, perblock);
        for (int32_t i = 0; i < n; ++i, ++seen) {
          EXPECT_EQ(0, std::memcmp(record(seen).data(), first + i * kLength, kLength)) << perblock << " " << seen;
        }
      }
      EXPECT_EQ(7, seen) << perblock;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// A pass that reads more records than its file holds ends the step as a failed utility file,
// after the records that were there and the host's message, whether the short read is the
// first block or a later one and whether records or blocks are asked for; nothing is handed
// out from a block the file could not fill.
TEST(RecordBlocks, AFileShorterThanItsPassEndsTheStep) {
  const struct Case {
    int perblock;
    bool by_block;
    int handed;  // records handed out before the short block
  } cases[] = {{3, false, 3}, {3, true, 3}, {10, false, 0}, {10, true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.perblock << " a block, " << (c.by_block ? "by block" : "by record"));
    zuv::test::TestHost host;
    int handed = 0;
    host.run([&] {
      void *file = nullptr;
      qvufopen(&file, nullptr);
      for (int i = 0; i < 5; ++i) qvufwrite(file, record(i).data(), kLength);
      std::vector<uint8_t> rbuf(c.perblock * kLength);
      qrn_recblocks r{file, rbuf.data(), kLength, c.perblock, 7, 0, 0, nullptr, 0, 0};
      qrn_recblocks_rewind(&r);
      const uint8_t *first = nullptr;
      for (;;) {
        const int32_t n = c.by_block ? qrn_recblocks_block(&r, &first) : (first = qrn_recblocks_next(&r)) != nullptr;
        if (n == 0) break;
        for (int32_t i = 0; i < n; ++i, ++handed) {
          EXPECT_EQ(0, std::memcmp(record(handed).data(), first + i * kLength, kLength)) << handed;
        }
      }
    });
    EXPECT_EQ(c.handed, handed);
    EXPECT_EQ(std::optional<int32_t>(1012), host.last_step().failure());
    EXPECT_NE(std::string::npos, host.messages().find("a work file holds fewer records than its pass reads"))
        << host.messages();
  }
}

using zuv::test::resident_pages;

// Blocks are read where they lie in the file, one after another; a pass that is the file's last
// read gives the memory of the blocks it is done with back as it goes, and keeps the rest.
TEST(RecordBlocks, ReadInPlaceAndALastReadGivesBackWhatItIsDoneWith) {
  zuv::test::TestHost host;
  host.run([] {
    constexpr int32_t kRecords = 200000;  // 4.8 MB
    void *file = nullptr;
    qvufopen(&file, nullptr);
    std::vector<uint8_t> wbuf(64 * kLength), rbuf(64 * kLength);
    qrn_recwriter w{file, wbuf.data(), kLength, 64, 0};
    for (int i = 0; i < kRecords; ++i) qrn_recwriter_put(&w, record(i).data());
    qrn_recwriter_flush(&w);
    for (const int32_t last : {0, 1}) {
      qrn_recblocks r{file, rbuf.data(), kLength, 50, kRecords, 0, 0, nullptr, 0, 0};  // half the records end a block
      qrn_recblocks_rewind(&r);
      r.last = last;
      const uint8_t *start = nullptr, *first = nullptr;
      int seen = 0;
      bool checked = false;
      while (const int32_t n = qrn_recblocks_block(&r, &first)) {
        if (start == nullptr) start = first;
        ASSERT_EQ(start + int64_t{seen} * kLength, first) << seen;  // in the file, not the buffer
        for (int32_t i = 0; i < n; ++i, ++seen) {
          ASSERT_EQ(0, std::memcmp(record(seen).data(), first + i * kLength, kLength)) << seen;
        }
        if (seen == kRecords / 2) {
          checked = true;
          // Half read: the first megabytes are gone in a last read, all still there otherwise.
          const std::vector<bool> pages = resident_pages(start, int64_t{kRecords} * kLength);
          EXPECT_EQ(!last, pages[0]);
          EXPECT_EQ(!last, pages[pages.size() / 4]);
          EXPECT_TRUE(pages[pages.size() / 2 + 1]);
          EXPECT_TRUE(pages.back());
        }
      }
      EXPECT_EQ(kRecords, seen);
      EXPECT_TRUE(checked) << last;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// Records put back changed land over their own places, across whole and short last blocks (of
// 2,730 records here), and the file neither grows nor loses a record; a rewrite of none too.
TEST(RecordBlocks, RecordsRewrittenInPlaceLandOverTheirOwnPlaces) {
  zuv::test::TestHost host;
  host.run([] {
    for (int count : {0, 1, 2730, 2731, 6000}) {
      SCOPED_TRACE(testing::Message() << count << " records");
      zuv::test::TestPool pool;
      qrn_run run{};
      run.pool2 = pool.pool();
      void *file = nullptr;
      qvufopen(&file, nullptr);
      for (int i = 0; i < count; ++i) qvufwrite(file, record(i).data(), kLength);
      const auto changed = [](int i) {
        std::vector<uint8_t> r = record(i);
        r[0] = static_cast<uint8_t>(200 + i);
        return r;
      };
      qrn_recrewriter w;
      ASSERT_EQ(0, qrn_blockrewrite_open(&run, &w, file, kLength));
      qvufreset(file, qvuf_rewind);
      for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> got(kLength);
        ASSERT_EQ(0, qvufread(file, got.data(), kLength)) << i;
        ASSERT_EQ(record(i), got) << i;
        qrn_recrewriter_put(&w, changed(i).data());
      }
      qrn_blockrewrite_close(&run, &w);
      EXPECT_EQ(0, pool.live());
      qvufreset(file, qvuf_rewind);
      for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> got(kLength);
        ASSERT_EQ(0, qvufread(file, got.data(), kLength)) << i;
        EXPECT_EQ(changed(i), got) << i;
      }
      uint8_t more[kLength];
      EXPECT_NE(0, qvufread(file, more, kLength));
      qvufclose(file, 0);
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
