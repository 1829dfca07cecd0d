// Buffer sizes and the teardown of the threaded level-combination pass.
#include <gtest/gtest.h>

#include "design/comb/combthread.h"
#include "levels/levthr.h"

namespace {

TEST(CombinationPass, RecordBytesArePaddedToEight) {
  struct Case {
    int32_t nclass, bytes;
  };
  for (const Case &c : {Case{0, 0}, Case{1, 8}, Case{2, 8}, Case{3, 16}, Case{4, 16}, Case{5, 24}}) {
    EXPECT_EQ(zcombrecbytes(c.nclass), c.bytes) << c.nclass;
  }
}

TEST(CombinationPass, RowsPerBufferStayWithinATenthOfMemory) {
  struct Case {
    int32_t threads, recbytes, rows;
    int64_t kb;
    int32_t expected;
  };
  const Case cases[] = {
      {8, 16, 100000, 1000, 796},  // 102000 / 128
      {8, 16, 796, 1000, 796},     // 101888 bytes: within the cap
      {8, 16, 797, 1000, 796},     // 102016 bytes: one row too many
      {1, 8, 12750, 1000, 12750},  // exactly 102000 bytes stays
      {1, 8, 12751, 1000, 12750},
      {64, 1024, 100000, 1, 1},                 // a cap of no row gives one row
      {64, 4096, 2000000000, 1 << 30, 417792},  // products beyond 32 bits
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zcombrows(c.threads, c.recbytes, c.rows, c.kb), c.expected)
        << c.threads << " x " << c.recbytes << " x " << c.rows << ", " << c.kb << " KB";
  }
}

TEST(CombinationPass, TeardownWithoutStateDoesNothing) {
  zcombend(nullptr);
  zdesctx ctx{};
  zcombend(&ctx);
  EXPECT_EQ(ctx.scanstate, nullptr);
}

TEST(CombinationPass, TeardownKeepsTheStateRecord) {
  zdesctx ctx{};
  zthrpool state{};
  state.owned = 1;
  ctx.scanstate = &state;
  zcombend(&ctx);
  EXPECT_EQ(ctx.scanstate, &state);
  EXPECT_EQ(state.owned, 1);
}

}  // namespace
