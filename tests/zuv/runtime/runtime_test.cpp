// The host's runtime core: pools, host strings, catalogues and messages, options, macro
// variables, entries, names, the step outcome and services that are not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/printf.h"
#include "zuv/runtime/service_table.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

// A fatal ASSERT inside the lambda returns from the lambda only, so the step then ends in the
// usual way and the two checks after run() are still made.
TEST(Pools, BlocksAreZeroFilledOnRequestAndGoWithTheStep) {
  TestHost t;
  zuv::Pool *seen = nullptr;
  t.run([&] {
    zpool *pool = qvpoolnew(nullptr, 1024, 0x1002);
    // The module sees just the zpool interface; from() leads back to the host's own object, whose
    // blocks() count shows what the pool still holds.
    seen = zuv::Pool::from(pool);
    ASSERT_NE(nullptr, seen);
    auto *zeroed = static_cast<unsigned char *>(pool->alloc(pool, 4096, zpool_zeroed));
    ASSERT_NE(nullptr, zeroed);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(0, zeroed[i]);
    // The 7s tell old bytes from new ones after the growth: index 4095 is the last byte copied,
    // 4096 the first one added.
    std::memset(zeroed, 7, 4096);
    // Growing keeps the contents and zero-fills the tail when asked.
    auto *grown = static_cast<unsigned char *>(qvpoolrealloc(pool, zeroed, 4096, 8192, 0x1006));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(7, grown[4095]);
    EXPECT_EQ(0, grown[4096]);
    EXPECT_EQ(0, grown[8191]);
    // A failed growth leaves the old block valid and in the pool.
    EXPECT_EQ(nullptr, qvpoolrealloc(pool, grown, 8192, int64_t{1} << 50, 6));
    EXPECT_EQ(7, grown[0]);
    // Growing replaced the block and the refused growth added none, so one block is held after two
    // reallocations.
    EXPECT_EQ(1u, seen->blocks());
    EXPECT_EQ(0, pool->free(pool, grown, -1, 4));
    EXPECT_EQ(0u, seen->blocks());
    // A negative size is refused with a null pointer and does not end the step.
    EXPECT_EQ(nullptr, pool->alloc(pool, -1, 0));
    // A null block with size 0 allocates.
    EXPECT_NE(nullptr, qvpoolrealloc(pool, nullptr, 0, 800, 6));
    // Counted just before the deletion and compared with one less, so the check does not depend on
    // how many other pools the step holds at this point.
    const size_t pools = t.host().step()->pools().size();
    qvpooldel(pool);
    EXPECT_EQ(pools - 1, t.host().step()->pools().size());
    // The host's task pool and second pool follow the same interface.
    zpool *task = qrn_host->task->pool;
    EXPECT_NE(nullptr, task->alloc(task, 400, zpool_zeroed));
    zpool *second = qrn_host->hostpool;
    EXPECT_NE(nullptr, second->alloc(second, 100, 0));
    qvpoolnew(nullptr, 1024, 0);  // never deleted: the step releases it
  });
  EXPECT_FALSE(t.last_step().failed());
  // The task hangs on the host record just for the length of a step, so a task pointer must not be
  // used once run() has returned.
  EXPECT_EQ(nullptr, t.host().record()->task);
}

// Whole numbers come out in plain digits up to at least 2^53 - 1, the 16-digit case; very large
// and very small values take an exponent, and negative zero loses its sign.
TEST(Catalog, NumbersInMessagesReadAsWritten) {
  const struct {
    double value;
    const char *text;
  } cases[] = {{1e6, "1000000"},
               {-250000, "-250000"},
               {0.0, "0"},
               {-0.0, "0"},
               {2.5, "2.5"},
               {1e-7, "1e-07"},
               {9007199254740991.0, "9007199254740991"},
               {1e300, "1e+300"},
               {INFINITY, "inf"}};
  for (const auto &c : cases) EXPECT_EQ(c.text, zuv::shortest_double(c.value)) << c.value;
}

TEST(Catalog, ParsesEntriesAndRejectsMalformedOnes) {
  zuv::Catalog c;
  // An entry is a number, a severity and a text; comment and blank lines are skipped. The doubled
  // percent sign in entry 2 is literal text, which leaves three arguments.
  c.add("77", "# comment\n\n1 NOTE plain\n2 WARNING %1s has %2d levels (%3f%%)\n3 TEXT Label\n");
  ASSERT_NE(nullptr, c.find(77, 2));
  EXPECT_EQ(zuv::Severity::warning, c.find(77, 2)->severity);
  EXPECT_EQ(3u, c.find(77, 2)->args.size());
  EXPECT_EQ(nullptr, c.find(77, 4));
  // In order: an unknown severity, argument number 0, an unknown type letter, one argument with
  // two types, argument 2 without an argument 1, an entry number that is no number, and a number
  // used twice.
  const char *bad[] = {"1 NOTICE x\n", "1 NOTE %0d\n", "1 NOTE %1q\n",        "1 NOTE %1d %1s\n",
                       "1 NOTE %2d\n", "x NOTE y\n",   "1 NOTE a\n1 NOTE b\n"};
  for (const char *text : bad) {
    // A new catalogue for each text, so that entries left by an earlier one cannot cause the
    // throw.
    zuv::Catalog d;
    EXPECT_THROW(d.add("5", text), std::runtime_error) << text;
  }
}

TEST(Messages, ArgumentsFollowTheirPlaceholdersAndNeverActAsFormats) {
  TestHost t;
  t.host().catalog().add("9901",
                         "1 WARNING Variable %1s has %2d levels; the largest is %3f.\n"
                         "2 ERROR %2z comes after %1z.\n"
                         "3 TEXT Label text\n");
  t.run([] {
    // An s argument takes a length and then a pointer: 4 cuts the text to "race", and 3 and 2.5 go
    // to arguments 2 and 3.
    qvmsg(9901, 1, 4, "race and more", 3, 2.5);
    // Arguments are passed in the order of their numbers, not of their places in the text: the
    // first one here fills %1z, which the message shows last.
    qvmsg(9901, 2, "%n%s%d", "second");  // texts with directives stay texts
    char buf[20];
    // The filler shows how far the service writes: with room for 12 it stores the 10 characters of
    // the label and leaves two marks, and with room for 4 it stores and reports 4.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(10, qvmsgfmt(buf, 12, 9901, 3));
    EXPECT_EQ(0, std::memcmp("Label text##", buf, 12));  // no terminator, no padding
    EXPECT_EQ(4, qvmsgfmt(buf, 4, 9901, 3));
    const char *text = nullptr;
    int32_t len = -1;
    qvmsgtext(9901, 3, &text, &len);
    EXPECT_EQ(10, len);
    EXPECT_EQ(0, std::memcmp(text, "Label text", 10));
  });
  const auto &m = t.last_step().messages();
  // Just the two qvmsg calls leave a message with the step; fetching a text through qvmsgfmt or
  // qvmsgtext records nothing.
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ("Variable race has 3 levels; the largest is 2.5.", m[0].text);
  EXPECT_EQ(zuv::Severity::warning, m[0].severity);
  EXPECT_EQ(9901, *m[0].catalog);
  ASSERT_EQ(3u, m[0].args.size());
  EXPECT_EQ("race", m[0].args[0].text);
  EXPECT_EQ("second comes after %n%s%d.", m[1].text);
  EXPECT_NE(std::string::npos, t.log().transcript().find("WARNING: Variable race has 3 levels"));
}

TEST(HostStrings, AreMeasuredOrCountedAndLiveAsLongAsTheStep) {
  TestHost t;
  t.run([&] {
    // With a length given, a zero byte is an ordinary character; -1 asks for the text to be
    // measured up to its terminator. The expected value below needs its own length of 7 for the
    // same reason.
    auto *a = static_cast<const std::string *>(qvstr("abc\0def", 7));
    auto *b = static_cast<const std::string *>(qvstr("zero-terminated", -1));
    auto *c = static_cast<const std::string *>(qvstrmsg(0, 1));
    EXPECT_EQ(std::string("abc\0def", 7), *a);
    EXPECT_EQ("zero-terminated", *b);
    EXPECT_EQ("The QUARNEL Procedure", *c);
    EXPECT_EQ(a, t.host().step()->string_of(a));
    // An address that is not one of the step's strings yields null, so string_of can be asked
    // about a foreign pointer.
    EXPECT_EQ(nullptr, t.host().step()->string_of(&t));
  });
}

// Here %n writes a line break, where the C library would store a count through a pointer. The star
// takes a count before the text, so 3 with "abcdef" gives "abc", and an unknown directive such as
// %q is copied as it stands.
TEST(Printf, OurOwnDirectivesOnly) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {zuv::format("a%nb"), "a\nb"},
      {zuv::format("[%*s]", 3, "abcdef"), "[abc]"},  // a counted text: no terminator needed
      {zuv::format("[%5d|%-5d|%05.1f]", 42, 42, 3.14159), "[   42|42   |003.1]"},
      {zuv::format("%c%c", 'o', 'k'), "ok"},
      {zuv::format("%lld %zu %x", 1LL << 40, size_t{7}, 255u), "1099511627776 7 ff"},
      {zuv::format("100%% %q"), "100% %q"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.want, c.got);
  EXPECT_EQ(16u, zuv::format("%12p", reinterpret_cast<void *>(0x1234)).size());
}

TEST(OptionsAndMacros, ComeFromTheSessionAndSymbolsArePublished) {
  TestHost t;
  std::string why;
  ASSERT_TRUE(t.session().set_option("cpucount", "3", &why)) << why;
  // A NO prefix switches an option off: THREADS reads back as 0 in the step below.
  ASSERT_TRUE(t.session().set_option("NOTHREADS", "", &why)) << why;
  EXPECT_FALSE(t.session().set_option("CPUCOUNT", "many", &why));
  EXPECT_FALSE(t.session().set_option("COLOUR", "", &why));
  t.session().set_macro("_testthread", "1");
  t.session().set_macro("word", "abc");
  t.run([] {
    double v = -1;
    EXPECT_EQ(0, qvoptnum("CPUCOUNT", 8, &v));
    EXPECT_EQ(3.0, v);
    EXPECT_EQ(0, qvoptnum("THREADS", 7, &v));
    EXPECT_EQ(0.0, v);
    EXPECT_NE(0, qvoptnum("NOSUCH", 6, &v));
    char buf[8];
    // The length goes in as the room in the buffer, 8, and comes back as the length of the value,
    // 2; no terminator is counted on.
    int32_t len = 8;
    EXPECT_EQ(0, qvoptstr("VALIDVARNAME", 12, buf, &len, nullptr));
    EXPECT_EQ(2, len);
    EXPECT_EQ(0, std::memcmp(buf, "V7", 2));
    double d = 0;
    EXPECT_EQ(0, qvsymget("_TESTTHREAD", 11, 78, &d));
    EXPECT_EQ(1.0, d);
    EXPECT_NE(0, qvsymget("word", 4, 78, &d));     // not a number
    EXPECT_NE(0, qvsymget("missing", 7, 78, &d));  // not set
    const double seed = 12345;
    // The number is published as text, outlives the step in the session and is found there
    // whatever the case of its name.
    EXPECT_EQ(0, qvsymput(qvsymtab(), "SYSRANDOM", 9, 70, &seed));
  });
  EXPECT_EQ("12345", t.session().macro("sysrandom").value());
}

TEST(CoreServices, ClockEntriesCaseAndNames) {
  TestHost t;
  // 1500.25 is exact in binary, so the test can compare it for equality.
  t.host().set_clock(1500.25);
  t.run([&] {
    EXPECT_EQ(1500.25, qvclockms());  // the fraction of a millisecond is kept
    void *routine = reinterpret_cast<void *>(&qvclockms);
    void *entry = qventry(qrn_host->task->handle, routine, nullptr, qrn_modhandle);
    EXPECT_EQ(routine, entry);  // callable as the routine itself
    EXPECT_EQ(1u, t.host().step()->live_entries());
    qventryfree(entry);
    // Freeing null is allowed and leaves the count of live entries alone.
    qventryfree(nullptr);
    EXPECT_EQ(0u, t.host().step()->live_entries());
    // An array and not a pointer to a literal, because qvupcase changes the text in place.
    char text[] = "sem,Syn-x";
    qvupcase(text, 9);
    EXPECT_STREQ("SEM,SYN-X", text);
    EXPECT_EQ(0, qvnamecmp("Treated", "TREATED", 7));
    EXPECT_NE(0, qvnamecmp("Treated", "TREATEE", 7));
    // Case and trailing blanks do not count. In the next check the texts first differ at position
    // 3, where the shorter one has ended: the result is -3, negative because "AB" sorts first.
    EXPECT_EQ(0, qvnlscmp("Intercept", 9, "INTERCEPT  ", 11, nullptr));
    EXPECT_EQ(-3, qvnlscmp("AB", 2, "ABC", 3, nullptr));
    EXPECT_EQ(nullptr, qvgetenv("DEBUG"));
  });
  t.session().set_setting("DEBUG", "sem");
  t.run([] { EXPECT_STREQ("sem", qvgetenv("DEBUG")); });
}

TEST(StepOutcome, CompletionStatusFailureCodeAndSyntaxErrors) {
  // Codes 0, 4 and 112 end a step with a status, 120 and 3000 make it fail, and two syntax errors
  // turn even code 0 into failure 2.
  struct Case {
    int32_t code;
    int syntax_errors;
    bool failed;
    int32_t expected;
  } cases[] = {
      {0, 0, false, 0},    {4, 0, false, 4},      {112, 0, false, 112},
      {120, 0, true, 120}, {3000, 0, true, 3000}, {0, 2, true, 2},
  };
  for (const Case &c : cases) {
    // A host for each case, so no syntax error or status carries over to the next.
    TestHost t;
    bool after = false;
    zuv::Step &step = t.run([&] {
      for (int i = 0; i < c.syntax_errors; ++i) t.host().step()->add_syntax_error();
      qvfail(c.code, 0);
      after = true;  // qvfail does not return
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(c.failed, step.failed());
    EXPECT_EQ(c.expected, c.failed ? *step.failure() : step.status());
  }
}

TEST(StepOutcome, AServiceThatIsNotThereEndsTheStep) {
  TestHost t;
  zuv::ServiceTable fresh;  // every slot still holds its stand-in
  using nextby_fn = qvsig::qvnextby *;
  // The slot must be cast to the service's real signature before the call, since calling through
  // another function type is undefined.
  auto stand_in = reinterpret_cast<nextby_fn>(fresh.routine(212, 4));
  zuv::Step &step = t.run([&] { stand_in(nullptr); });
  ASSERT_TRUE(step.failed());
  EXPECT_EQ(zuv::kHostFailureCode, *step.failure());
  EXPECT_NE(std::string::npos, t.messages().find("host service 212/4 qvnextby is not available"));
}

TEST(StepOutcome, AFloatingPointExceptionEndsTheStepNamingIt) {
  TestHost t;
  // The exception code is handed to raise directly; no arithmetic overflows here.
  zuv::Step &step = t.run([] { qrn_host->raise(qvexc_flt_overflow); });
  ASSERT_TRUE(step.failed());
  EXPECT_NE(std::string::npos, t.messages().find("floating-point overflow"));
}

}  // namespace
