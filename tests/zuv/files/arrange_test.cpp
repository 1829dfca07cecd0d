// Rearranging a utility file's records where they lie by an order of positions: every record
// lands where the order puts it, the bytes around the records stay, and an order that is no
// permutation, a count past the end or want of memory leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/data/status.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

// Record i's bytes: its number, then bytes that depend on it and their place in it.
std::vector<uint8_t> records_of(int32_t count, int32_t reclen) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * reclen);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t b = 0; b < reclen; ++b)
      bytes[size_t(i) * reclen + b] = static_cast<uint8_t>(i * 31 + b * 7 + (i >> 8));
  return bytes;
}

// A file holding a leading byte run, the records, and a trailing run; positioned at the records.
void *file_with(const std::vector<uint8_t> &records, int32_t lead) {
  void *f = nullptr;
  EXPECT_EQ(0, qvufopen(&f, nullptr));
  const std::vector<uint8_t> pad(static_cast<size_t>(lead), 0xA5);
  EXPECT_EQ(0, qvufwrite(f, pad.data(), lead));
  EXPECT_EQ(0, qvufwrite(f, records.data(), static_cast<int32_t>(records.size())));
  EXPECT_EQ(0, qvufwrite(f, pad.data(), lead));
  EXPECT_EQ(0, qvufreset(f, lead));
  return f;
}

std::vector<uint8_t> contents(void *f, size_t bytes) {
  std::vector<uint8_t> all(bytes);
  EXPECT_EQ(0, qvufreset(f, 0));
  EXPECT_EQ(0, qvufread(f, all.data(), static_cast<int32_t>(bytes)));
  return all;
}

std::vector<int32_t> random_order(int32_t count, uint32_t seed) {
  std::vector<int32_t> from(static_cast<size_t>(count));
  std::iota(from.begin(), from.end(), 0);
  std::shuffle(from.begin(), from.end(), std::mt19937(seed));
  return from;
}

TEST(ArrangeRecords, EachPlaceTakesTheRecordItsOrderNamesAndTheBytesAroundStay) {
  struct Case {
    const char *what;
    int32_t reclen;
    std::vector<int32_t> from;
  };
  std::vector<int32_t> one_cycle(1000);  // longer than the read-ahead
  for (int32_t i = 0; i < 1000; ++i) one_cycle[size_t(i)] = (i + 1) % 1000;
  const std::vector<Case> cases = {
      {"no records", 8, {}},
      {"one record", 120, {0}},
      {"the order as it is", 24, {0, 1, 2, 3}},
      {"a swap and fixed points", 8, {0, 3, 2, 1, 4}},
      {"reversed", 1, {5, 4, 3, 2, 1, 0}},
      {"two cycles, records over a cache line", 200, {2, 0, 1, 4, 5, 3}},
      {"one long cycle", 120, one_cycle},
      {"a random order of 20,000", 120, random_order(20000, 7)},
      {"a random order of short records", 3, random_order(5000, 8)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    t.run([&] {
      const auto count = static_cast<int32_t>(c.from.size());
      const std::vector<uint8_t> before = records_of(count, c.reclen);
      constexpr int32_t kLead = 40;
      void *f = file_with(before, kLead);
      ASSERT_EQ(0, qvufarrange(f, c.reclen, count, c.from.data()));
      // The position is past the records: the trailing bytes come next.
      uint8_t next = 0;
      ASSERT_EQ(0, qvufread(f, &next, 1));
      EXPECT_EQ(0xA5, next);
      const std::vector<uint8_t> all = contents(f, before.size() + 2 * kLead);
      for (int32_t b = 0; b < kLead; ++b) {
        ASSERT_EQ(0xA5, all[size_t(b)]);
        ASSERT_EQ(0xA5, all[all.size() - 1 - size_t(b)]);
      }
      for (int32_t r = 0; r < count; ++r) {
        const uint8_t *got = &all[kLead + size_t(r) * c.reclen];
        const uint8_t *want = &before[size_t(c.from[size_t(r)]) * c.reclen];
        ASSERT_EQ(0, std::memcmp(got, want, size_t(c.reclen))) << "place " << r;
      }
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
}

TEST(ArrangeRecords, ARefusedOrderLeavesTheFileAndItsPositionAsTheyWere) {
  struct Case {
    const char *what;
    int32_t reclen, count;
    std::vector<int32_t> from;
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"a position named twice", 16, 4, {0, 1, 1, 3}, zuv::status::file_position},
      {"a position past the records", 16, 4, {0, 1, 2, 4}, zuv::status::file_position},
      {"a negative position", 16, 4, {-1, 1, 2, 3}, zuv::status::file_position},
      {"no record length", 0, 4, {0, 1, 2, 3}, zuv::status::file_position},
      {"no order", 16, 4, {}, zuv::status::file_position},
      {"more records than the file holds", 16, 5, {0, 1, 2, 3, 4}, zuv::status::file_end},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    t.run([&] {
      const std::vector<uint8_t> before = records_of(4, 16);
      void *f = file_with(before, 8);
      const int32_t *order = c.from.empty() ? nullptr : c.from.data();
      EXPECT_EQ(c.status, qvufarrange(f, c.reclen, c.count, order));
      std::vector<uint8_t> first(16);
      ASSERT_EQ(0, qvufread(f, first.data(), 16));  // still at the first record
      EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.begin() + 16), first);
      const std::vector<uint8_t> all = contents(f, before.size() + 16);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), all.begin() + 8));
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
}

TEST(ArrangeRecords, WorkMemoryThatCannotBeHadIsReportedWithTheRecordsAsTheyWere) {
  TestHost t;
  t.run([] {
    constexpr int32_t kCount = 1 << 20;
    const std::vector<uint8_t> before = records_of(kCount, 1);
    void *f = file_with(before, 0);
    const std::vector<int32_t> from = random_order(kCount, 9);
    // The file is written; the limit leaves no room for the marks of a million places.
    zuv::set_memory_limit_for_tests(4096);
    EXPECT_EQ(zuv::status::file_memory, qvufarrange(f, 1, kCount, from.data()));
    zuv::set_memory_limit_for_tests(0);
    EXPECT_EQ(before, contents(f, before.size()));
  });
}

}  // namespace
