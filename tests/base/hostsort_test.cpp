// The sort-request runner: the entries it makes live exactly as long as one run.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/hostsort.h"
#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

// A request over two 8-byte records, 2.0 and then 1.0, with one ascending double key, so a sort
// that works has to swap them. The request keeps pointers to the input, key and record members of
// this same object, so the object must stay where it is until the run is over.
struct Prepared {
  void *in = nullptr, *out = nullptr;
  double record[2] = {2, 1};
  zsortinput input{};
  zsortfld key{0, 8, zsortfld_double, zsortfld_ascending, 0};
  zsortreq req{};

  Prepared() {
    qvufopen(&in, nullptr);
    qvufopen(&out, nullptr);
    qvufwrite(in, record, 16);
    // Back to the first byte, so that the run reads the two records just written and not from
    // behind them.
    qvufreset(in, 0);
    input = zsortinput{in, 8, 0, 2, record};
    req.routine_a = reinterpret_cast<void *>(qvsortdrv);
    req.input = &input;
    req.output = out;
    req.nkeys = 1;
    req.keys = &key;
  }
};

size_t live_entries() { return zuv::Host::current().require_step().live_entries(); }

TEST(HostSortRunner, ThreeExitsGetThreeEntriesAllReleasedAfterTheRun) {
  TestHost t;
  t.run([] {
    Prepared p;
    p.req.routine_b = reinterpret_cast<void *>(qvsortdrv2);
    p.req.exits[0] = reinterpret_cast<void *>(qvsortex1);
    p.req.exits[1] = reinterpret_cast<void *>(qvsortex2);
    p.req.exits[2] = reinterpret_cast<void *>(qvsortex3);
    const size_t before = live_entries();
    EXPECT_EQ(0, zhostrun(&p.req));
    // Compared with the count taken just before the run, so the entries for both routines and the
    // three exits must all be gone again, whatever was live earlier.
    EXPECT_EQ(before, live_entries());
    for (void *slot : p.req.exit_entries) EXPECT_EQ(nullptr, slot);
    double sorted[2];
    qvufreset(p.out, 0);
    qvufread(p.out, sorted, 16);
    EXPECT_EQ(1.0, sorted[0]);
    EXPECT_EQ(2.0, sorted[1]);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(HostSortRunner, WithoutRoutineBNoEntryBIsMade) {
  TestHost t;
  t.run([] {
    Prepared p;
    EXPECT_EQ(0, zhostrun(&p.req));
    EXPECT_EQ(nullptr, p.req.entry_b);
    EXPECT_EQ(0u, live_entries());
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(HostSortRunner, ASortThatFailsBeforeTheTrampolineReleasesOnlyWhatWasWrapped) {
  TestHost t;
  t.run([] {
    Prepared p;
    p.req.exits[0] = reinterpret_cast<void *>(qvsortex1);
    // An 8-byte double at offset 4 of an 8-byte record would reach to byte 12, beyond the record's
    // end.
    p.key.offset = 4;  // refused before the trampoline runs
    // Someone else holds an entry of routine A: the runner must not release it, since it
    // never wrapped routine A itself.
    void *held = qventry(qrn_host->task->handle, p.req.routine_a, nullptr, qrn_modhandle);
    const int32_t status = zhostrun(&p.req);
    EXPECT_LT(status, 0);
    EXPECT_EQ(status, p.req.status);
    EXPECT_EQ(nullptr, p.req.exit_entries[0]);
    // The one entry left is the test's own `held`; the entry for the first exit is already
    // released.
    EXPECT_EQ(1u, live_entries());
    qventryfree(held);
    EXPECT_EQ(0u, live_entries());
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

}  // namespace
