// Work-file records in blocks: what a block writer leaves and a block reader hands out is what
// record-by-record calls write and read, across short last blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/recblocks.h"
#include "frame/services.h"
#include "host/files.h"
#include "tests/support/test_host.h"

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
      qrn_recblocks r{file, rbuf.data(), kLength, perblock, 7, 0, 0, nullptr};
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

}  // namespace
