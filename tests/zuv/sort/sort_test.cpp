// The host sort service, driven as every caller drives it: through the module's runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "base/hostsort.h"
#include "base/services.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "zuv/data/key_order.h"
#include "zuv/data/status.h"
#include "zuv/runtime/step.h"
#include "zuv/sort/record_sort.h"

namespace {

using zuv::test::TestHost;

const double kDot = standard_missing(), kUnder = missing_value(qvmiss_underscore);
const double kA = missing_value(missing_letter_code('A')), kZ = missing_value(missing_letter_code('Z'));
const double kC1 = missing_value(qvmiss_after_all);

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

struct Rec {
  double id, a, b;
};

struct Sorted {
  int32_t status;
  std::vector<Rec> out;
};

// Sorts the records through a request filled as the callers fill it.
Sorted sort(const std::vector<Rec> &recs, std::vector<zsortfld> keys) {
  void *in = nullptr, *out = nullptr;
  EXPECT_EQ(0, qvufopen(&in, nullptr));
  EXPECT_EQ(0, qvufopen(&out, nullptr));
  for (const Rec &r : recs) qvufwrite(in, &r, sizeof r);
  qvufreset(in, 0);
  Rec buffer;
  zsortinput input{in, sizeof(Rec), 0, static_cast<int64_t>(recs.size()), &buffer};
  zsortreq req{};
  req.routine_a = reinterpret_cast<void *>(qvsortdrv);
  req.routine_b = reinterpret_cast<void *>(qvsortdrv2);
  req.input = &input;
  req.output = out;
  req.nkeys = static_cast<int32_t>(keys.size());
  req.keys = keys.data();
  req.exits[0] = reinterpret_cast<void *>(qvsortex1);
  req.exits[1] = reinterpret_cast<void *>(qvsortex2);
  req.exits[2] = reinterpret_cast<void *>(qvsortex3);
  Sorted s;
  s.status = zhostrun(&req);
  EXPECT_EQ(s.status, req.status);  // the status word of the request holds the result too
  if (s.status == 0) {
    qvufreset(out, 0);
    s.out.resize(recs.size());
    for (Rec &r : s.out) EXPECT_EQ(0, qvufread(out, &r, sizeof r));
  }
  return s;
}

zsortfld key(int32_t offset, int16_t order = zsortfld_ascending) {
  return zsortfld{offset, 8, zsortfld_double, order, 0};
}

std::vector<double> ids(const Sorted &s) {
  std::vector<double> v;
  for (const Rec &r : s.out) v.push_back(r.id);
  return v;
}

TEST(KeyOrder, MissingValuesComeFirstInTheirOwnOrderThenNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  // Ascending order as the keys must come out.
  const double order[] = {
      kUnder, kDot, kA,   missing_value(missing_letter_code('B')), kZ, std::nan(""), kC1, -1e308, -2.5, -1e-300, 0.0,
      1e-300, 3.0,  1e308};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(-1, zuv::compare_keys(order[i], order[i + 1])) << i;
    EXPECT_EQ(1, zuv::compare_keys(order[i + 1], order[i])) << i;
  }
  EXPECT_EQ(0, zuv::compare_keys(-0.0, 0.0));
  EXPECT_EQ(0, zuv::compare_keys(kDot, standard_missing()));
  // Infinities carry code 0 and rank with ordinary NaNs among the missing values.
  EXPECT_EQ(0, zuv::compare_keys(inf, -inf));
  EXPECT_EQ(-1, zuv::compare_keys(inf, -1e308));
}

TEST(Sort, NegativeNumbersMissingValuesAndTiesInStableAscendingOrder) {
  TestHost t;
  t.run([] {
    std::vector<Rec> recs = {{1, 3.5, 0},    {2, -7, 0},    {3, kDot, 0}, {4, 0, 0},    {5, -7, 0},   {6, kA, 0},
                             {7, kUnder, 0}, {8, -0.25, 0}, {9, kDot, 0}, {10, 3.5, 0}, {11, kC1, 0}, {12, -1e300, 0}};
    Sorted s = sort(recs, {key(8)});
    ASSERT_EQ(0, s.status);
    EXPECT_EQ((std::vector<double>{7, 3, 9, 6, 11, 12, 2, 5, 8, 4, 1, 10}), ids(s));
    // The records travel whole, and a missing key keeps its code.
    EXPECT_EQ(bits_of(kUnder), bits_of(s.out[0].a));
    EXPECT_EQ(bits_of(kA), bits_of(s.out[3].a));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Sort, DescendingIsTheExactReverseWithTiesStillInInputOrder) {
  TestHost t;
  t.run([] {
    std::vector<Rec> recs = {{1, 2, 0}, {2, kDot, 0}, {3, -1, 0}, {4, 2, 0}, {5, kUnder, 0}, {6, -1, 0}};
    Sorted s = sort(recs, {key(8, zsortfld_descending)});
    ASSERT_EQ(0, s.status);
    EXPECT_EQ((std::vector<double>{1, 4, 3, 6, 2, 5}), ids(s));
  });
}

TEST(Sort, TwoKeysTheFirstDecidingFirst) {
  TestHost t;
  t.run([] {
    // Equal scores come out by observation number, as the callers' two-key sort relies on.
    std::vector<Rec> recs = {{5, 0.3, 5}, {1, 0.7, 1}, {4, 0.3, 4}, {2, 0.3, 2}, {3, 0.7, 3}};
    Sorted s = sort(recs, {key(8), key(0)});
    ASSERT_EQ(0, s.status);
    EXPECT_EQ((std::vector<double>{2, 4, 5, 1, 3}), ids(s));
    // Descending first key, ascending second.
    Sorted d = sort(recs, {key(8, zsortfld_descending), key(16)});
    EXPECT_EQ((std::vector<double>{1, 3, 2, 4, 5}), ids(d));
    // Empty input gives an empty output.
    EXPECT_EQ(0, sort({}, {key(0)}).status);
  });
}

// A one-key order is found byte by byte of the key; it must be the order of a stable sort by the
// key's comparison, on keys whose bytes differ anywhere: many ties, both zeros, tiny and huge
// magnitudes of both signs and missing values of several codes.
TEST(Sort, OneKeyOrderIsTheStableOrderOfTheKeyComparison) {
  std::mt19937_64 rng(20261218);
  const double specials[] = {0.0, -0.0, kDot, kUnder, kA, kZ, kC1, 1e-310, -1e-310, 1e300, -1e300, 0.5, -0.5};
  std::vector<double> values(50000);
  for (double &v : values) {
    switch (rng() % 4) {
      case 0: v = specials[rng() % std::size(specials)]; break;
      case 1: v = static_cast<double>(static_cast<int>(rng() % 41) - 20); break;  // ties
      case 2: v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150); break;
      default: v = -std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150); break;
    }
  }
  for (const bool descending : {false, true}) {
    std::vector<uint32_t> expected(values.size());
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
      const int c = zuv::compare_keys(values[a], values[b]);
      return descending ? c > 0 : c < 0;
    });
    const zuv::SortOrder order = zuv::sort_order(reinterpret_cast<const uint8_t *>(values.data()),
                                                 static_cast<int64_t>(values.size()), 8, {{0, descending}});
    std::vector<uint32_t> got(values.size());
    for (size_t i = 0; i < got.size(); ++i) got[i] = order.positions()[static_cast<int64_t>(i)];
    EXPECT_EQ(expected, got) << (descending ? "descending" : "ascending");
  }
  // No records, and one.
  EXPECT_NO_THROW(zuv::sort_order(reinterpret_cast<const uint8_t *>(values.data()), 0, 8, {{0, false}}));
  EXPECT_EQ(0u, zuv::sort_order(reinterpret_cast<const uint8_t *>(values.data()), 1, 8, {{0, false}}).positions()[0]);
}

TEST(Sort, OntoItsOwnFileTheSortedRecordsFollowTheInput) {
  // The output room is made after the order is found and may move the file's bytes; enough
  // records that growing the file reallocates it. One record before the input stays put.
  TestHost t;
  t.run([] {
    constexpr int n = 5000;
    void *file = nullptr;
    ASSERT_EQ(0, qvufopen(&file, nullptr));
    const Rec head{-1, 99, 0};
    qvufwrite(file, &head, sizeof head);
    for (int i = 0; i < n; ++i) {
      const Rec r{static_cast<double>(i), i % 7 == 0 ? kDot : static_cast<double>((i * 37) % 101), 0};
      qvufwrite(file, &r, sizeof r);
    }
    qvufseek(file, sizeof(Rec));
    Rec buffer;
    zsortinput input{file, sizeof(Rec), 0, n, &buffer};
    const zsortfld keys[] = {key(8)};
    zsortreq req{};
    req.routine_a = reinterpret_cast<void *>(qvsortdrv);
    req.routine_b = reinterpret_cast<void *>(qvsortdrv2);
    req.input = &input;
    req.output = file;
    req.nkeys = 1;
    req.keys = keys;
    req.exits[0] = reinterpret_cast<void *>(qvsortex1);
    req.exits[1] = reinterpret_cast<void *>(qvsortex2);
    req.exits[2] = reinterpret_cast<void *>(qvsortex3);
    ASSERT_EQ(0, zhostrun(&req));
    qvufreset(file, 0);
    std::vector<Rec> all(2 * n + 1);
    for (Rec &r : all) ASSERT_EQ(0, qvufread(file, &r, sizeof r));
    EXPECT_EQ(-1, all[0].id);
    for (int i = 0; i < n; ++i) EXPECT_EQ(i, all[1 + i].id);  // the input as it was
    // Missing keys first in input order, then by key, ties in input order.
    int missing = 0;
    for (int i = 0; i < n; i += 7) ++missing;
    for (int i = 0; i < missing; ++i) EXPECT_EQ(7 * i, all[1 + n + i].id) << i;
    for (int i = 1 + n + missing + 1; i < 2 * n + 1; ++i) {
      const Rec &a = all[i - 1], &b = all[i];
      ASSERT_TRUE(a.a < b.a || (a.a == b.a && a.id < b.id)) << i;
    }
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Sort, InPlaceTheRecordsTakeTheStandardSortsOrderWhereTheyLie) {
  TestHost t;
  t.run([] {
    constexpr int n = 5000;
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
      recs.push_back(
          {static_cast<double>(i), i % 7 == 0 ? kDot : static_cast<double>((i * 37) % 11), static_cast<double>(i % 3)});
    }
    const std::vector<zsortfld> keys = {key(8), key(16, zsortfld_descending)};
    const Sorted expected = sort(recs, keys);
    ASSERT_EQ(0, expected.status);
    void *file = nullptr;
    ASSERT_EQ(0, qvufopen(&file, nullptr));
    const Rec head{-1, 99, 0};
    qvufwrite(file, &head, sizeof head);
    for (const Rec &r : recs) qvufwrite(file, &r, sizeof r);
    Rec buffer;
    zsortinput input{file, sizeof(Rec), 0, n, &buffer};
    struct Refused {
      const char *what;
      void *output;
      int32_t flags;
    } refused[] = {{"an output that is another file", nullptr, zsortreq_in_place}, {"an unknown flag", file, 2}};
    void *other = nullptr;
    ASSERT_EQ(0, qvufopen(&other, nullptr));
    refused[0].output = other;
    for (const Refused &r : refused) {
      SCOPED_TRACE(r.what);
      qvufseek(file, sizeof(Rec));
      zsortreq req = zsortstandard(&input, r.output, keys.data(), 2);
      req.flags = r.flags;
      EXPECT_EQ(zuv::status::sort_request, zhostrun(&req));
    }
    qvufseek(file, sizeof(Rec));
    zsortreq req = zsortstandard(&input, file, keys.data(), 2);
    req.flags = zsortreq_in_place;
    ASSERT_EQ(0, zhostrun(&req));
    // The position is past the records, which are all the file holds after the head.
    EXPECT_NE(0, qvufread(file, &buffer, sizeof buffer));
    qvufreset(file, 0);
    Rec got;
    ASSERT_EQ(0, qvufread(file, &got, sizeof got));
    EXPECT_EQ(-1, got.id);
    std::vector<double> order;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(0, qvufread(file, &got, sizeof got));
      order.push_back(got.id);
    }
    EXPECT_EQ(ids(expected), order);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Sort, ABadRequestFailsWithAStatusWordInTheRequest) {
  TestHost t;
  t.run([] {
    std::vector<Rec> recs = {{1, 1, 1}, {2, 2, 2}};
    EXPECT_EQ(zuv::status::sort_keys, sort(recs, {key(20)}).status);  // key past the record
    EXPECT_EQ(zuv::status::sort_keys, sort(recs, {zsortfld{0, 4, 1, 1, 0}}).status);
    EXPECT_EQ(zuv::status::sort_keys, sort(recs, {key(0, 3)}).status);
    EXPECT_EQ(zuv::status::sort_keys, sort(recs, std::vector<zsortfld>(9, key(0))).status);
    EXPECT_EQ(zuv::status::sort_keys, sort(recs, {}).status);
    // The host's message for the status tells what went wrong.
    qvmsgrc(nullptr, zuv::status::sort_keys);
  });
  EXPECT_FALSE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("the sort keys are not valid for the records"));
}

TEST(Sort, AnInputShorterThanTheCountFails) {
  TestHost t;
  t.run([] {
    void *in = nullptr, *out = nullptr;
    qvufopen(&in, nullptr);
    qvufopen(&out, nullptr);
    Rec r{1, 1, 1};
    qvufwrite(in, &r, sizeof r);
    qvufreset(in, 0);
    zsortinput input{in, sizeof(Rec), 0, 2, &r};
    zsortfld k = key(0);
    zsortreq req{};
    req.routine_a = reinterpret_cast<void *>(qvsortdrv);
    req.input = &input;
    req.output = out;
    req.nkeys = 1;
    req.keys = &k;
    EXPECT_EQ(zuv::status::sort_input, zhostrun(&req));
    EXPECT_EQ(zuv::status::sort_input, req.status);
    // A request that no runner prepared is refused too.
    input.nrecs = 1;
    qvufreset(in, 0);
    EXPECT_EQ(zuv::status::sort_unprepared, qvsort(&req));
  });
}

}  // namespace
