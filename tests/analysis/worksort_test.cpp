// Sorting a work file where it lies: the records end in the order, byte for byte, that the host
// sort of the records themselves gives them (ties, descending keys, missing values, several
// keys), QRNTEMP is left empty, and a sort the host refuses leaves the records as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/worksort.h"
#include "base/hostsort.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/state.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/step.h"

namespace {

constexpr int32_t kSlots = 5;
constexpr uint32_t kLength = 8 * kSlots;
using Record = std::vector<uint8_t>;

// Slot 0 numbers the record; slots 1 to 3 take few values, so keys tie, and now and then a
// missing value; slot 4 is any number.
std::vector<Record> make_records(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Record> out;
  for (int32_t r = 0; r < n; ++r) {
    double slot[kSlots] = {static_cast<double>(r)};
    for (int32_t k = 1; k <= 3; ++k) {
      slot[k] = rng() % 11 == 0 ? (k == 2 ? missing_value(qvmiss_underscore) : standard_missing())
                                : static_cast<double>(rng() % 4) - 1.5;
    }
    slot[4] = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    Record rec(kLength);
    std::memcpy(rec.data(), slot, kLength);
    out.push_back(rec);
  }
  return out;
}

void *file_of(const std::vector<Record> &records) {
  void *file = nullptr;
  qvufopen(&file, nullptr);
  for (const Record &r : records) qvufwrite(file, r.data(), kLength);
  return file;
}

std::vector<Record> contents(void *file, int32_t n) {
  std::vector<Record> out(static_cast<size_t>(n), Record(kLength));
  qvufreset(file, qvuf_rewind);
  for (Record &r : out) EXPECT_EQ(0, qvufread(file, r.data(), kLength));
  return out;
}

// What the host sort of the records themselves writes.
std::vector<Record> host_sorted(const std::vector<Record> &records, const std::vector<qrn_sortkey> &keys) {
  void *in = file_of(records), *out = nullptr;
  qvufopen(&out, nullptr);
  qvufreset(in, qvuf_rewind);
  std::vector<zsortfld> fields;
  for (const qrn_sortkey &k : keys) fields.push_back(zsortfld{8 * k.slot, 8, zsortfld_double, k.order, 0});
  uint8_t buffer[kLength];
  zsortinput input{in, static_cast<int32_t>(kLength), 0, static_cast<int64_t>(records.size()), buffer};
  zsortreq req = zsortstandard(&input, out, fields.data(), static_cast<int32_t>(fields.size()));
  EXPECT_EQ(0, zhostrun(&req));
  std::vector<Record> sorted = contents(out, static_cast<int32_t>(records.size()));
  qvufclose(in, 0);
  qvufclose(out, 0);
  return sorted;
}

struct Sorting {
  zuv::test::TestPool pool;
  qrn_state s{};
  uint8_t buffer[kLength] = {};
  qrn_recview view{};
  Sorting() {
    s.run.pool2 = pool.pool();
    qvufopen(&s.work.uf[qrn_uf_temp], nullptr);
    view.length = kLength;
    view.buffer = buffer;
  }
  int64_t temp_records() {
    qvufreset(s.work.uf[qrn_uf_temp], qvuf_rewind);
    int64_t n = 0;
    while (qvufread(s.work.uf[qrn_uf_temp], buffer, kLength) == 0) ++n;
    return n;
  }
};

TEST(SortInPlace, TheRecordsEndAsTheHostSortOfThemWouldOrderThem) {
  const qrn_sortkey asc1{1, zsortfld_ascending}, desc1{1, zsortfld_descending}, asc2{2, zsortfld_ascending},
      desc3{3, zsortfld_descending}, asc4{4, zsortfld_ascending}, asc0{0, zsortfld_ascending};
  struct Case {
    const char *what;
    int32_t n;
    std::vector<qrn_sortkey> keys;
  } cases[] = {
      {"no records", 0, {asc1}},
      {"one record", 1, {desc1}},
      {"two records", 2, {asc4}},
      {"ties and missing values, ascending", 3000, {asc1}},
      {"ties and missing values, descending", 3000, {desc1}},
      {"three keys, the first deciding first", 3000, {asc2, desc3, asc1}},
      {"distinct keys, one long cycle or many", 5000, {asc4}},
      {"already in order", 1000, {asc0}},
  };
  zuv::test::TestHost host;
  host.run([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<Record> records = make_records(c.n, 17u + static_cast<uint32_t>(c.n));
      const std::vector<Record> expected = host_sorted(records, c.keys);
      Sorting t;
      void *file = file_of(records);
      ASSERT_TRUE(qrn_sort_in_place(&t.s.run, file, t.view, c.n, c.keys.data(), static_cast<int32_t>(c.keys.size())));
      EXPECT_EQ(0, t.s.run.status);
      EXPECT_EQ(expected, contents(file, c.n));
      // Nothing past the records, and no key left behind.
      uint8_t more[kLength];
      EXPECT_NE(0, qvufread(file, more, kLength));
      EXPECT_EQ(0, t.temp_records());
      EXPECT_EQ(0, t.pool.live());
      qvufclose(file, 0);
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(SortInPlace, ASortTheHostRefusesLeavesTheRecordsAsTheyWereWithItsMessage) {
  constexpr int32_t kCount = 2000;
  const std::vector<Record> records = make_records(kCount, 5);
  zuv::test::TestHost host;
  host.run([&] {
    Sorting t;
    void *file = file_of(records);
    const qrn_sortkey key{4, zsortfld_ascending};
    // No room for the sort's order (24 bytes a record).
    zuv::set_memory_limit_for_tests(kCount * 10);
    const bool sorted = qrn_sort_in_place(&t.s.run, file, t.view, kCount, &key, 1);
    zuv::set_memory_limit_for_tests(0);
    EXPECT_FALSE(sorted);
    EXPECT_EQ(112, t.s.run.status);
    EXPECT_EQ(records, contents(file, kCount));
    EXPECT_EQ(0, t.temp_records());
    EXPECT_EQ(0, t.pool.live());
  });
  // The refusal is said as any memory that ran out, not as the sort's raw status.
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: Line 1: the host has run out of memory for this step."))
      << host.messages();
  EXPECT_EQ(std::string::npos, host.messages().find("host status")) << host.messages();
}

// Slot 0 holds each record's place to be; the records end there, and an index that names a
// place twice or none is refused with the records as they were.
TEST(ArrangeByIndex, EachRecordGoesToThePlaceItsIndexNamesOrNoneMoves) {
  constexpr int32_t kCount = 3000;
  std::vector<Record> placed = make_records(kCount, 9);  // slot 0 numbers the records 0, 1, ...
  std::vector<Record> shuffled = placed;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4));
  zuv::test::TestHost host;
  host.run([&] {
    Sorting t;
    void *file = file_of(shuffled);
    ASSERT_TRUE(qrn_arrange_by_index(&t.s.run, file, t.view, kCount, 0));
    EXPECT_EQ(placed, contents(file, kCount));
    EXPECT_EQ(0, t.pool.live());
    for (const double bad : {7.0, -1.0, double(kCount)}) {
      SCOPED_TRACE(bad);
      std::vector<Record> wrong = shuffled;
      std::memcpy(wrong[5].data(), &bad, 8);  // place 7 named twice, or a place outside
      void *other = file_of(wrong);
      Sorting u;
      EXPECT_FALSE(qrn_arrange_by_index(&u.s.run, other, u.view, kCount, 0));
      EXPECT_EQ(112, u.s.run.status);
      EXPECT_EQ(wrong, contents(other, kCount));
      EXPECT_EQ(0, u.pool.live());
    }
  });
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: host status")) << host.messages();
}

}  // namespace
