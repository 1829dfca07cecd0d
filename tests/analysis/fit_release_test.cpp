// What the fit takes of the second pool it gives back on every exit: a fit that ends well, one
// abandoned for want of a block at each of its allocations in turn, and one whose group has no
// treated weight, keep only the estimates and column flags that scoring reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "analysis/fit.h"
#include "analysis/lregview.h"
#include "base/services.h"
#include "host/files.h"
#include "state/state.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"

namespace {

// A second pool that counts its allocations and refuses every one from the refuse_from-th on
// (0: none); the blocks it gives live in a test pool, which counts those not given back.
struct RefusingPool {
  zuv::test::TestPool blocks;
  zpool pool{};
  int64_t taken = 0;
  int64_t refuse_from = 0;

  RefusingPool() {
    pool.alloc = &RefusingPool::alloc;
    pool.free = &RefusingPool::release;
    pool.host = this;
  }
  static void *alloc(zpool *p, int64_t size, uint32_t flags) {
    auto *self = static_cast<RefusingPool *>(p->host);
    if (++self->taken >= self->refuse_from && self->refuse_from > 0) return nullptr;
    zpool *inner = self->blocks.pool();
    return inner->alloc(inner, size, flags);
  }
  static int32_t release(zpool *p, void *block, int64_t size, int32_t mode) {
    zpool *inner = static_cast<RefusingPool *>(p->host)->blocks.pool();
    return inner->free(inner, block, size, mode);
  }
};

// A BY group's QRNLREG records as levelization leaves them, fitted on the state's second pool.
struct FitBench {
  zuv::test::TestPool views;
  RefusingPool pool2;
  qrn_state s{};

  FitBench() {
    s.run.pool = views.pool();
    s.run.pool2 = &pool2.pool;
    qvufopen(&s.work.uf[qrn_uf_lreg], nullptr);
  }
  ~FitBench() { qvufclose(s.work.uf[qrn_uf_lreg], 0); }

  // n units, an intercept and width - 1 covariates that do not separate the groups; every
  // treated unit of weight treated_weight.
  int32_t fit(int32_t n, int32_t width, double treated_weight = 1) {
    qrn_reccounts counts;
    qrn_record_counts(&s.input, &s.model, &s.weights, &s.balance, &s.statvec, &counts);
    if (qrn_lreg_view(&counts, width, &s.group, &s.work, &s.run) != 0) return -1;
    s.group.designwidth = width;
    s.group.nused = n;
    const qrn_recview &v = s.work.lregview;
    void *file = s.work.uf[qrn_uf_lreg];
    qvufreset(file, qvuf_empty);
    for (int32_t i = 0; i < n; ++i) {
      std::memset(v.buffer, 0, v.length);
      const bool treated = i % 3 == 0;
      *v.slot[qrn_lreg_freq] = 1;
      *v.slot[qrn_lreg_weight] = treated ? treated_weight : 1;
      *v.slot[qrn_lreg_treat] = treated ? 1 : 0;
      auto *x = reinterpret_cast<double *>(v.block[qrn_lregb_design]);
      x[0] = 1;
      for (int32_t j = 1; j < width; ++j) x[j] = std::sin(i * (0.7 + 0.6 * j));
      qvufwrite(file, v.buffer, static_cast<int32_t>(v.length));
    }
    s.run.status = 0;
    return qrn_fit_psmodel(&s.work, &s.group, &s.run);
  }
};

constexpr int32_t kUnits = 60, kWidth = 3;
constexpr int64_t kKept = 2;  // the estimates and the column flags

TEST(FitRelease, EveryExitGivesBackAllButTheEstimates) {
  zuv::test::TestHost host;
  host.run([&] {
    int64_t allocations = 0;
    {
      FitBench b;
      ASSERT_EQ(0, b.fit(kUnits, kWidth));
      EXPECT_EQ(0, b.s.group.scores.fit_failed);
      EXPECT_TRUE(std::isfinite(b.s.group.scores.ps_est[1]) && b.s.group.scores.ps_est[1] != 0);
      EXPECT_EQ(kKept, b.pool2.blocks.live());
      allocations = b.pool2.taken;
    }
    // The estimates, the first scratch, the reader, the rows' scratch and the fit's own.
    ASSERT_GT(allocations, 10);
    for (int64_t refused = 1; refused <= allocations; ++refused) {
      SCOPED_TRACE(testing::Message() << "allocation " << refused << " of " << allocations << " refused");
      FitBench b;
      b.pool2.refuse_from = refused;
      EXPECT_EQ(1, b.fit(kUnits, kWidth));
      EXPECT_EQ(112, b.s.run.status);
      EXPECT_EQ(refused > kKept ? kKept : 0, b.pool2.blocks.live());
    }
    // A group without treated weight ends after its cross-products, the reader open.
    FitBench b;
    EXPECT_EQ(1, b.fit(kUnits, kWidth, 0));
    EXPECT_EQ(0, b.s.run.status);
    EXPECT_EQ(kKept, b.pool2.blocks.live());
  });
}

// The estimates follow the widest group so far; those too short go back, and an abandoned
// group leaves none half made for a narrower one to write into.
TEST(FitRelease, TheEstimatesGrowWithTheGroupsAndSurviveAnAbandonedOne) {
  zuv::test::TestHost host;
  host.run([&] {
    FitBench b;
    ASSERT_EQ(0, b.fit(kUnits, kWidth));
    ASSERT_EQ(0, b.fit(kUnits, kWidth + 2));
    EXPECT_EQ(kKept, b.pool2.blocks.live());
    // A wider group refused its column flags.
    b.pool2.refuse_from = b.pool2.taken + 2;
    EXPECT_EQ(1, b.fit(kUnits, kWidth + 4));
    EXPECT_EQ(0, b.pool2.blocks.live());
    b.pool2.refuse_from = 0;
    ASSERT_EQ(0, b.fit(kUnits, kWidth));
    EXPECT_EQ(0, b.s.group.scores.col_dropped[kWidth - 1]);
    EXPECT_EQ(kKept, b.pool2.blocks.live());
  });
}

}  // namespace
