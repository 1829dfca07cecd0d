// Uniform random numbers, the seed and SYSRANDOM, the thread options and the test switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/services.h"
#include "base/threadopt.h"
#include "numeric/random.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"

namespace {

using zuv::test::TestHost;

// Each call multiplies the state by 397204094 modulo 2^31 - 1, stores the product back and returns
// it divided by the modulus. Starting at 1 makes the first new state the multiplier itself.
TEST(Random, TheGeneratorFollowsItsRecurrence) {
  int32_t s = 1;
  EXPECT_DOUBLE_EQ(397204094.0 / 2147483647.0, zranuni(&s));
  EXPECT_EQ(397204094, s);
  zranuni(&s);
  EXPECT_EQ(2083249653, s);
  zranuni(&s);
  EXPECT_EQ(858616159, s);
  // -1 modulo 2^31 - 1 goes to -397204094 modulo 2^31 - 1.
  s = 2147483646;
  zranuni(&s);
  EXPECT_EQ(2147483647 - 397204094, s);
  // Zero times the multiplier stays zero, so a state of 0 would return 0.0 on every later call;
  // this is why zseed replaces a seed of 0 before it is used.
  s = 0;
  EXPECT_EQ(0.0, zranuni(&s));
  EXPECT_EQ(0, s);
  // The state never leaves 1 .. 2^31 - 2, and every value lies strictly inside (0, 1).
  s = 12345;
  for (int i = 0; i < 100000; ++i) {
    const double u = zranuni(&s);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_GE(s, 1);
    ASSERT_LE(s, 2147483646);
  }
}

TEST(Random, AValidSeedIsKeptAndPublished) {
  TestHost t;
  // A seed drawn from this clock would be 500000001, so a valid seed that was replaced by mistake
  // would show.
  t.host().set_clock(1500.0);
  int32_t seed = 12345;
  t.run([&] { zseed(&seed, zseed_publish); });
  EXPECT_EQ(12345, seed);
  EXPECT_EQ("12345", t.session().macro("SYSRANDOM").value_or(""));
  EXPECT_FALSE(t.session().macro("SYSRANEND").has_value());
}

TEST(Random, AnInvalidSeedIsDrawnFromTheClock) {
  TestHost t;
  t.host().set_clock(1500.0);  // 1.5 s: the fraction 0.5 gives 500000001
  // All three lie outside 1 .. 2^31 - 2. The last is the modulus itself, which counts as 0 in the
  // recurrence and would leave the generator stuck.
  for (int32_t bad : {0, -5, 2147483647}) {
    int32_t seed = bad;
    t.run([&] { zseed(&seed, zseed_publish); });
    EXPECT_EQ(500000001, seed) << bad;
    EXPECT_EQ("500000001", t.session().macro("SYSRANDOM").value_or(""));
  }
  // The fraction of a millisecond counts: clocks a quarter of a millisecond apart draw
  // different seeds.
  t.host().set_clock(1500.25);
  int32_t seed = 0;
  // 1.50025 s has the fraction 0.50025, which gives 500250000 + 1. The tolerance of 1 allows for a
  // fraction that is not exact in binary.
  t.run([&] { zseed(&seed, zseed_fix); });
  EXPECT_NEAR(500250001, seed, 1);
  // Mode 2 publishes SYSRANEND as the seed stands, even 0.
  int32_t zero = 0;
  t.run([&] { zseed(&zero, zseed_publish_end); });
  EXPECT_EQ(0, zero);
  EXPECT_EQ("0", t.session().macro("SYSRANEND").value_or(""));
}

TEST(ThreadOptions, ReadFromTheHostOptions) {
  TestHost t;
  std::string why;
  ASSERT_TRUE(t.session().set_option("THREADS", "0", &why)) << why;
  ASSERT_TRUE(t.session().set_option("CPUCOUNT", "4", &why)) << why;
  // The start values differ from the expected ones, so an output the call does not write is
  // noticed.
  uint8_t threads = 9;
  int32_t cpus = 0;
  t.run([&] { zthreadopts(&threads, &cpus); });
  EXPECT_EQ(0, threads);
  EXPECT_EQ(4, cpus);
  ASSERT_TRUE(t.session().set_option("THREADS", "1", &why)) << why;
  t.run([&] { zthreadopts(&threads, &cpus); });
  EXPECT_EQ(1, threads);
}

TEST(ThreadOptions, PerformStatementsOverrideTheOptions) {
  TestHost t;
  std::string why;
  ASSERT_TRUE(t.session().set_option("CPUCOUNT", "4", &why)) << why;
  ASSERT_TRUE(t.session().set_option("THREADS", "1", &why)) << why;
  qvstmtslot slot{};
  slot.given = 1;
  slot.type = qvslot_number;
  slot.n.num = 6.7;
  qvstmt proc{}, perf1{}, perf2{};
  // Names are eight characters padded with a blank; the copy leaves out the terminating null.
  std::memcpy(proc.name, "QUARNEL ", 8);
  std::memcpy(perf1.name, "PERFORM ", 8);
  std::memcpy(perf2.name, "PERFORM ", 8);
  proc.next = &perf1;
  perf1.next = &perf2;
  perf2.slots = &slot;
  perf2.flags[0] = 0x20 | 0x02 | 0x01;  // no threads; the first flag, cleared for the third
  perf2.flags[1] = 0x80;
  zperfset set{};
  // The search follows the next links from proc and meets both PERFORM statements; the last one
  // counts.
  t.run([&] { zperform(&proc, &set, 7, "QUARNEL"); });
  EXPECT_EQ(&perf2, set.perform);
  EXPECT_EQ(0, set.threads);
  // 6.7 is cut to 6, not rounded to 7, and takes precedence over CPUCOUNT=4.
  EXPECT_EQ(6, set.cpucount);  // the number given with the statement
  EXPECT_GE(set.hostcpus, 1);
  EXPECT_EQ(1, set.flags[0]);
  EXPECT_EQ(0, set.flags[1]);
  EXPECT_EQ(0, set.flags[2]);
  EXPECT_EQ(1, set.flags[3]);
  EXPECT_EQ(0, set.flags[4]);
  EXPECT_NE(std::string::npos, t.messages().find("QUARNEL has more than one PERFORM statement"));
  perf2.flags[0] = 0x08;  // the largest CPU count
  // The chain now starts at perf2 and holds a single PERFORM, so no message is due. The largest
  // count wins over the 6.7 still in the slot, and without the no-threads bit THREADS=1 applies
  // again.
  t.run([&] { zperform(&perf2, &set, 7, "QUARNEL"); });
  EXPECT_EQ(1024, set.cpucount);
  EXPECT_EQ(1, set.threads);
  EXPECT_EQ("", t.messages());
}

// A value above 1 is reported as 1, and text that is no number counts as not set: "yes" with "1"
// gives 1, "." alone gives -1.
TEST(TestSwitch, TheLargerOfTheSetValuesOrMinusOne) {
  struct Case {
    const char *common, *own;
    int32_t expected;
  } cases[] = {{nullptr, nullptr, -1}, {"0", "1", 1},     {"1", "0", 1},      {nullptr, "0", 0},
               {"0", nullptr, 0},      {"2", nullptr, 1}, {".", nullptr, -1}, {"yes", "1", 1}};
  for (const Case &c : cases) {
    // A new host for each case keeps the macros of one case out of the next.
    TestHost t;
    if (c.common) t.session().set_macro("_testthread", c.common);
    if (c.own) t.session().set_macro("_testthreadzlev", c.own);
    int32_t got = 99;
    t.run([&] { got = ztestthread("zlev", 4); });
    EXPECT_EQ(c.expected, got) << (c.common ? c.common : "-") << " " << (c.own ? c.own : "-");
    int32_t plain = 99;
    // With length 0 only _testthread is consulted: "0" with an own value of "1" gives 0 here but 1
    // above.
    t.run([&] { plain = ztestthread("zlev", 0); });
    EXPECT_EQ(c.common == nullptr || std::string(c.common) == "." || std::string(c.common) == "yes"
                  ? -1
                  : (std::string(c.common) == "0" ? 0 : 1),
              plain);
  }
}

}  // namespace
