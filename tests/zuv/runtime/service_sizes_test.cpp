// Sizes, counts and record lengths the module hands the host's utility-file, sort, sweep and
// pool services: each is checked in 64 bits before anything is allocated, and one too large
// gives the service's own failure, or the step's out-of-memory end where it has none. The
// limit of memory is lowered for some cases so that they reach it with sizes a test affords.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/hostsort.h"
#include "base/services.h"
#include "frame/procedure.h"
#include "host/failure.h"
#include "tests/support/test_host.h"
#include "tests/support/text_files.h"
#include "zuv/data/status.h"
#include "zuv/files/record_arrange.h"
#include "zuv/files/utility_file.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"
#include "zuv/sort/record_sort.h"

namespace {

using zuv::test::TestHost;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxLong = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinLong = std::numeric_limits<int64_t>::min();

// A lower limit of memory while it lives.
struct MemoryLimit {
  explicit MemoryLimit(uint64_t bytes) { zuv::set_memory_limit_for_tests(bytes); }
  ~MemoryLimit() { zuv::set_memory_limit_for_tests(0); }
};

using zuv::test::has;

void expect_out_of_memory(TestHost &t) {
  ASSERT_TRUE(t.last_step().failed()) << t.messages();
  EXPECT_EQ(qvrc_nomem, *t.last_step().failure());
  EXPECT_TRUE(has(t.messages(), "ERROR: Line 1: the host has run out of memory for this step.")) << t.messages();
  EXPECT_FALSE(has(t.messages(), "internal error")) << t.messages();
}

TEST(MemoryLimit, CountsTimesSizesPlusExtraNeverOverflow) {
  MemoryLimit limit(1000);
  struct Case {
    uint64_t count, size, extra;
    bool fits;
  } cases[] = {
      {100, 10, 0, true},
      {100, 10, 1, false},
      {50, 10, 500, true},
      {51, 10, 500, false},
      {0, 1, 1000, true},
      {0, 1, 1001, false},
      {UINT64_MAX, 0, 0, true},
      // 2^32 x 2^32 wraps to 0 in 64 bits; 2^63 x 2 too.
      {uint64_t{1} << 32, uint64_t{1} << 32, 0, false},
      {uint64_t{1} << 63, 2, 0, false},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX, false},
      {1, 1, UINT64_MAX, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.size) + " + " + std::to_string(c.extra));
    EXPECT_EQ(c.fits, zuv::fits_in_memory(c.count, c.size, c.extra));
  }
}

// ---- utility files ----------------------------------------------------------------------------

TEST(UtilityFileSizes, LengthsThatCannotBeAreRefusedAndTheFileStaysAsItWas) {
  TestHost t;
  t.run([] {
    void *f = nullptr;
    ASSERT_EQ(0, qvufopen(&f, nullptr));
    const double v = 5.0;
    ASSERT_EQ(0, qvufwrite(f, &v, 8));
    char buffer[16] = {};
    const void *seen = nullptr;
    struct Case {
      const char *what;
      int32_t result, expected;
    } cases[] = {
        {"write of length -1", qvufwrite(f, &v, -1), zuv::status::file_position},
        {"write of the most negative length", qvufwrite(f, &v, std::numeric_limits<int32_t>::min()),
         zuv::status::file_position},
        {"write from no buffer", qvufwrite(f, nullptr, 8), zuv::status::file_position},
        {"read of length -8", qvufread(f, buffer, -8), zuv::status::file_end},
        {"read of 2^31 - 1 bytes from a file of 8", (qvufreset(f, 0), qvufread(f, buffer, kMaxInt)),
         zuv::status::file_end},
        {"view of length -8", qvufview(f, -8, &seen), zuv::status::file_end},
        {"view of 2^31 - 1 bytes from a file of 8", qvufview(f, kMaxInt, &seen), zuv::status::file_end},
        {"reset to 2^63 - 1", qvufreset(f, kMaxLong), zuv::status::file_position},
        {"reset to the most negative position", qvufreset(f, kMinLong), zuv::status::file_position},
        {"seek to 2^62", qvufseek(f, std::ldexp(1.0, 62)), zuv::status::file_position},
        {"seek to -8", qvufseek(f, -8.0), zuv::status::file_position},
        {"seek to NaN", qvufseek(f, std::nan("")), zuv::status::file_position},
        {"seek to infinity", qvufseek(f, INFINITY), zuv::status::file_position},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.expected, c.result);
    }
    // Nothing of it changed the file: one record, read back whole.
    ASSERT_EQ(0, qvufreset(f, 0));
    double back = 0;
    EXPECT_EQ(0, qvufread(f, &back, 8));
    EXPECT_EQ(5.0, back);
    EXPECT_EQ(zuv::status::file_end, qvufread(f, &back, 1));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(UtilityFileSizes, AFileGrowsUpToTheLimitAndNotPastIt) {
  MemoryLimit limit(1 << 20);
  zuv::UtilityFile f("");
  const std::vector<uint8_t> record(300 * 1024, 0xAB);
  // Three records: 900 kB fit, although doubling the room would ask for 1.2 MB.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.write(record.data(), static_cast<int64_t>(record.size()))) << i;
  EXPECT_EQ(900 * 1024, f.size());
  // The fourth would pass the limit: refused, the file as it was.
  EXPECT_FALSE(f.write(record.data(), static_cast<int64_t>(record.size())));
  EXPECT_EQ(nullptr, f.extend(kMaxLong));
  EXPECT_EQ(900 * 1024, f.size());
  EXPECT_EQ(900 * 1024, f.position());
  EXPECT_EQ(0xAB, f.data()[0]);
  EXPECT_EQ(0xAB, f.data()[900 * 1024 - 1]);
  // Up to the limit exactly.
  const std::vector<uint8_t> rest(124 * 1024, 0xCD);
  EXPECT_TRUE(f.write(rest.data(), static_cast<int64_t>(rest.size())));
  EXPECT_EQ(1 << 20, f.size());
  EXPECT_FALSE(f.write(rest.data(), 1));
}

TEST(UtilityFileSizes, TheLimitIsOnTheFilesEndEvenWhereItHasRoomAlready) {
  zuv::UtilityFile f("");
  const std::vector<uint8_t> record(64, 0x5A);
  ASSERT_TRUE(f.write(record.data(), 64));  // the file's room is larger than 64 bytes
  MemoryLimit limit(100);
  EXPECT_FALSE(f.write(record.data(), 64));
  EXPECT_EQ(64, f.size());
  EXPECT_EQ(64, f.position());
  // Rewritten in place, the file does not grow, so the limit does not come into it.
  f.rewind();
  EXPECT_TRUE(f.write(record.data(), 64));
  EXPECT_TRUE(f.write(record.data(), 36));
  EXPECT_EQ(100, f.size());
}

TEST(UtilityFileSizes, AWriteTheMemoryCannotHoldEndsTheStepAsOutOfMemory) {
  TestHost t;
  int written = 0;
  t.run([&] {
    MemoryLimit limit(1 << 20);
    void *f = nullptr;
    ASSERT_EQ(0, qvufopen(&f, nullptr));
    const std::vector<uint8_t> record(256 * 1024, 1);
    for (int i = 0; i < 5; ++i) {
      qvufwrite(f, record.data(), static_cast<int32_t>(record.size()));
      ++written;  // the procedure goes on after each write it made
    }
  });
  EXPECT_EQ(4, written);
  expect_out_of_memory(t);
}

// ---- the sort service ---------------------------------------------------------------------------

struct Rec {
  double key, id, pad;
};

zsortfld ascending(int32_t offset) { return zsortfld{offset, 8, zsortfld_double, zsortfld_ascending, 0}; }

// n records with keys n-1 .. 0, written to a new anonymous file.
void *records(int n, int lead = 0) {
  void *f = nullptr;
  EXPECT_EQ(0, qvufopen(&f, nullptr));
  for (int i = 0; i < lead + n; ++i) {
    const Rec r{static_cast<double>(i < lead ? -1 : n - 1 - (i - lead)), static_cast<double>(i), 0};
    EXPECT_EQ(0, qvufwrite(f, &r, sizeof r));
  }
  return f;
}

// The records from the file's position to its end, read.
int64_t records_left(void *f) {
  int64_t left = 0;
  Rec r;
  while (qvufread(f, &r, sizeof r) == 0) ++left;
  return left;
}

TEST(SortSizes, RecordLengthsCountsAndKeysThatCannotBeAreRefusedWithTheirStatus) {
  TestHost t;
  t.run([] {
    struct Case {
      const char *what;
      int32_t reclen;
      int64_t nrecs;
      int32_t key_offset;
      int32_t expected;
    } cases[] = {
        {"record length 2^31 - 1, 2^31 records", kMaxInt, int64_t{1} << 31, 0, zuv::status::sort_input},
        {"record length 24, 2^63 - 1 records", 24, kMaxLong, 0, zuv::status::sort_input},
        {"record length 8, 2^62 records (2^65 bytes)", 8, int64_t{1} << 62, 0, zuv::status::sort_input},
        {"one record more than the file has", 24, 4, 0, zuv::status::sort_input},
        {"negative record length", -24, 3, 0, zuv::status::sort_request},
        {"the most negative record length", std::numeric_limits<int32_t>::min(), 3, 0, zuv::status::sort_request},
        {"record length 0", 0, 3, 0, zuv::status::sort_request},
        {"negative count", 24, -1, 0, zuv::status::sort_request},
        {"the most negative count", 24, kMinLong, 0, zuv::status::sort_request},
        {"a key at 2^31 - 1 in records of that length", kMaxInt, 1, kMaxInt, zuv::status::sort_keys},
        {"a key at a negative offset", 24, 3, -8, zuv::status::sort_keys},
        {"a key past a record shorter than a key", 4, 3, 0, zuv::status::sort_keys},
        {"every record the file has", 24, 3, 0, 0},
        {"no records", 24, 0, 0, 0},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      void *in = records(3), *out = nullptr;
      ASSERT_EQ(0, qvufopen(&out, nullptr));
      ASSERT_EQ(0, qvufreset(in, 0));
      Rec buffer;
      zsortinput input{in, c.reclen, 0, c.nrecs, &buffer};
      const zsortfld key = ascending(c.key_offset);
      zsortreq req = zsortstandard(&input, out, &key, 1);
      EXPECT_EQ(c.expected, zhostrun(&req));
      EXPECT_EQ(c.expected, req.status);
      // A refused request reads nothing and writes nothing.
      EXPECT_EQ(c.expected == 0 ? 3 - c.nrecs : 3, records_left(in));
      qvufreset(out, 0);
      EXPECT_EQ(c.expected == 0 ? c.nrecs : 0, records_left(out));
    }
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(SortSizes, WorkAndOutputBeyondTheLimitFailAsOutOfMemoryLeavingBothFilesAsTheyWere) {
  // 1,000 records of 24 bytes with one key: the work of the order and 24 bytes of output each;
  // sorted in place, the order's work and the marks of the places done.
  constexpr int kCount = 1000;
  constexpr uint64_t kWork = kCount * zuv::sort_work_per_record(1);
  constexpr uint64_t kNeeds = kWork + kCount * 24, kInPlace = kWork + zuv::arrange_work_bytes(kCount, 24);
  struct Case {
    const char *what;
    uint64_t limit;
    int lead;         // records before the sorted ones
    bool onto_input;  // the output is the input file
    int32_t flags;
    int32_t expected;
  } cases[] = {
      {"just within the limit", kNeeds, 0, false, 0, 0},
      {"one byte short", kNeeds - 1, 0, false, 0, zuv::status::sort_memory},
      // The work fits, but the input file cannot grow by the sorted records after its own.
      {"onto its own file, which cannot grow", kNeeds + 2000, 500, true, 0, zuv::status::sort_memory},
      {"onto its own file, which can grow", 3 * kNeeds, 500, true, 0, 0},
      {"in place, just within the limit", kInPlace, 500, true, zsortreq_in_place, 0},
      {"in place, one byte short", kInPlace - 1, 500, true, zsortreq_in_place, zuv::status::sort_memory},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    t.run([&] {
      void *in = records(kCount, c.lead), *out = in;
      if (!c.onto_input) {
        ASSERT_EQ(0, qvufopen(&out, nullptr));
      }
      ASSERT_EQ(0, qvufreset(in, c.lead * 24));
      MemoryLimit limit(c.limit);
      Rec buffer;
      zsortinput input{in, 24, 0, kCount, &buffer};
      const zsortfld key = ascending(0);
      zsortreq req = zsortstandard(&input, out, &key, 1);
      req.flags = c.flags;
      EXPECT_EQ(c.expected, zhostrun(&req));
      if (c.expected != 0) {
        // Both files as they were: the input still at its first record to sort, the output
        // without a record more.
        EXPECT_EQ(kCount, records_left(in));
        if (!c.onto_input) {
          qvufreset(out, 0);
          EXPECT_EQ(0, records_left(out));
        }
        qvmsgrc(nullptr, req.status);
        return;
      }
      // In place the sorted records lie where the input did; else after it, or in the output.
      const int first = c.flags != 0 ? c.lead : c.onto_input ? c.lead + kCount : 0;
      ASSERT_EQ(0, qvufreset(out, first * 24));
      for (int i = 0; i < kCount; ++i) {
        Rec r;
        ASSERT_EQ(0, qvufread(out, &r, sizeof r));
        ASSERT_EQ(static_cast<double>(i), r.key) << i;
      }
      EXPECT_EQ(0, records_left(out));
    });
    // The step is told, so that it fails for want of memory (1016) should the refusal end it, as
    // the ERROR of the refused sort does here.
    EXPECT_EQ(c.expected != 0, t.last_step().ran_out_of_memory());
    EXPECT_EQ(c.expected != 0 ? std::optional<int32_t>(1016) : std::nullopt, t.last_step().failure()) << t.messages();
    if (c.expected != 0) {
      EXPECT_TRUE(has(t.messages(), "ERROR: Line 1: the host has run out of memory for this step.")) << t.messages();
      EXPECT_FALSE(has(t.messages(), "host status")) << t.messages();
    }
  }
}

// ---- the sweep ------------------------------------------------------------------------------------

TEST(SweepSizes, OrdersThatCannotBeEndTheStepNamingThem) {
  struct Case {
    int32_t pivot, order;
    std::string message;
  } cases[] = {
      {0, 0, "pivot 0 of a matrix of order 0"},
      {0, -1, "pivot 0 of a matrix of order -1"},
      {0, std::numeric_limits<int32_t>::min(), "pivot 0 of a matrix of order -2147483648"},
      {-1, 3, "pivot -1 of a matrix of order 3"},
      {kMaxInt, kMaxInt, "pivot 2147483647 of a matrix of order 2147483647"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    TestHost t;
    t.run([&] {
      double a[6] = {4, 0, 9, 0, 0, 16};
      char status[4] = "000";
      qvsweep(a, c.pivot, c.order, status, nullptr, 1e-12);
    });
    ASSERT_TRUE(t.last_step().failed());
    EXPECT_TRUE(has(t.messages(), c.message)) << t.messages();
  }
}

TEST(SweepSizes, ScratchTheHostCannotHaveEndsTheStepAsOutOfMemoryBeforeTheMatrixIsTouched) {
  // Within the limit the host's own scratch sweeps as the caller's would.
  {
    TestHost t;
    t.run([] {
      double a[6] = {4, 0, 9, 0, 0, 16};
      char status[4] = "000";
      MemoryLimit limit(3 * sizeof(double));
      qvsweep(a, 1, 3, status, nullptr, 1e-12);
      EXPECT_DOUBLE_EQ(1.0 / 9, a[2]);
      EXPECT_EQ('1', status[1]);
    });
    EXPECT_FALSE(t.last_step().failed()) << t.messages();
  }
  // An order of 2^31 - 1 wants 16 GiB of scratch, past a limit of 1 MiB; the matrix given
  // is far smaller than that order, so any touch of it past its end would show under ASan.
  TestHost t;
  double a[6] = {4, 0, 9, 0, 0, 16};
  char status[4] = "000";
  t.run([&] {
    MemoryLimit limit(1 << 20);
    qvsweep(a, 0, kMaxInt, status, nullptr, 1e-12);
  });
  expect_out_of_memory(t);
  EXPECT_EQ(4.0, a[0]);
  EXPECT_EQ('0', status[0]);
}

// ---- pools ----------------------------------------------------------------------------------------

TEST(PoolSizes, BlocksBeyondTheLimitOrOfNegativeSizeAreNullAndTheOldBlockStays) {
  TestHost t;
  t.run([] {
    zpool *pool = qvpoolnew(nullptr, 1024, 0x1002);
    zuv::Pool *held = zuv::Pool::from(pool);
    ASSERT_NE(nullptr, held);
    const int64_t machine = static_cast<int64_t>(std::min<uint64_t>(zuv::memory_limit(), kMaxLong - 1));
    struct Case {
      const char *what;
      int64_t size;
    } refused[] = {
        {"-1", -1},
        {"the most negative size", kMinLong},
        {"2^63 - 1", kMaxLong},
        {"2^40 + 1", (int64_t{1} << 40) + 1},
        // Refused before the allocator sees it, which under ASan would end the process.
        {"one byte more than the machine has", machine + 1},
    };
    for (const Case &c : refused) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(nullptr, pool->alloc(pool, c.size, 0));
      EXPECT_EQ(nullptr, pool->alloc(pool, c.size, zpool_zero));
      EXPECT_EQ(nullptr, pool->alloc2(pool, c.size, 0));
    }
    EXPECT_EQ(0u, held->blocks());
    // Just within a lowered limit: a block of exactly the limit, zero-filled.
    {
      MemoryLimit limit(1 << 20);
      auto *block = static_cast<uint8_t *>(pool->alloc(pool, 1 << 20, zpool_zero));
      ASSERT_NE(nullptr, block);
      EXPECT_EQ(0, block[0]);
      EXPECT_EQ(0, block[(1 << 20) - 1]);
      EXPECT_EQ(nullptr, pool->alloc(pool, (1 << 20) + 1, 0));
      std::memset(block, 7, 1 << 20);
      // Growing past the limit fails; the old block stays whole and in the pool.
      EXPECT_EQ(nullptr, qvpoolrealloc(pool, block, 1 << 20, (1 << 20) + 1, zpool_zero));
      EXPECT_EQ(nullptr, qvpoolrealloc(pool, block, 1 << 20, -1, 0));
      EXPECT_EQ(nullptr, qvpoolrealloc(pool, block, 1 << 20, kMaxLong, 0));
      EXPECT_EQ(7, block[(1 << 20) - 1]);
      EXPECT_EQ(1u, held->blocks());
      EXPECT_EQ(int64_t{1} << 20, held->bytes());
      EXPECT_EQ(0, pool->free(pool, block, -1, 4));
    }
    EXPECT_EQ(0u, held->blocks());
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// ---- the procedure under a squeeze ---------------------------------------------------------------

// The whole procedure on the LaLonde data under limits from 2 kB up: wherever its memory runs
// out (a pool block, a work-file record, a sort), the step either still ends well, abandons the
// BY group with an ERROR (112), or ends with 1016 and the out-of-memory message; never an
// internal error, a failure without a message, or a crash.
TEST(Squeeze, WhereverTheProcedureRunsOutOfMemoryTheStepSaysSo) {
  struct Case {
    const char *program;
    bool threaded;  // the levelization on worker threads, each with pools of its own
  } cases[] = {
      {"proc quarnel data=study.lalonde; class treat race; psmodel treat = age educ race;"
       " match method=greedy(k=1) caliper=.; assess lps var=(age educ race) / plots=all;",
       false},
      {"proc quarnel data=study.lalonde; class treat race married; psmodel treat = age educ race married re74;"
       " strata nstrata=5; assess lps var=(age educ) / plots=(cdfplot boxplot);",
       false},
      {"proc quarnel data=study.lalonde; class treat race; psmodel treat = age|educ race;"
       " match method=optimal(k=2) distance=mah(lps var=(age)); assess var=(age educ);",
       false},
      {"proc quarnel data=study.lalonde; class treat; psmodel treat = age educ; psweight weight=atewgt;"
       " assess var=(age) / plots=(cdfplot wgtcloud);",
       false},
      {"proc quarnel data=study.lalonde; class treat race married nodegree;"
       " psmodel treat = age educ race married nodegree race*married; assess var=(age);",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    int out_of_memory = 0, ended_well = 0;
    for (uint64_t bytes = 2048; bytes <= (uint64_t{2} << 20); bytes = bytes * 9 / 8) {
      SCOPED_TRACE(bytes);
      TestHost t;
      t.session().set_library("STUDY", zuv::test::source_path("examples/data"));
      if (c.threaded) t.session().set_macro("_testthreadzlev", "1");
      const zuv::Step &step = t.run(
          [bytes] {
            MemoryLimit limit(bytes);
            qrn_main();
          },
          c.program);
      const std::string messages = t.messages();
      const bool said_so = has(messages, "run out of memory") || has(messages, "ran out of memory");
      EXPECT_FALSE(has(messages, "nternal")) << messages;
      if (step.failed()) {
        EXPECT_EQ(qvrc_nomem, *step.failure()) << messages;
        EXPECT_TRUE(has(messages, "ERROR: Line 1: the host has run out of memory for this step.")) << messages;
        ++out_of_memory;
      } else {
        EXPECT_TRUE(step.status() == 0 || step.status() == 4 || step.status() == 112) << step.status();
        if (step.status() == 112) {
          EXPECT_TRUE(said_so) << messages;
        }
        if (!said_so) ++ended_well;
      }
    }
    // The squeeze reached both ends.
    EXPECT_GT(out_of_memory, 0);
    EXPECT_GT(ended_well, 0);
  }
}

}  // namespace
