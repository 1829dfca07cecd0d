// The QRNLREG record laid out per BY group: its length and block offsets over the ID, EXACT=
// and CLASS-covariate counts, and the buffer kept from one group to the next.
#include <gtest/gtest.h>

#include "analysis/lregview.h"
#include "state/state.h"
#include "tests/support/test_pool.h"

namespace lregview_test {

namespace {

// The view over the counts the state's records give.
int32_t lay_out(qrn_state &s, int32_t width) {
  qrn_reccounts counts;
  qrn_record_counts(&s.input, &s.model, &s.weights, &s.balance, &s.statvec, &counts);
  return qrn_lreg_view(&counts, width, &s.group, &s.work, &s.run);
}

struct ViewCase {
  int32_t nid, idtextlen, nexact, nclsind, ncov, width;
  uint32_t length;
};

TEST(LregView, LengthsAndBlocksOverTheCounts) {
  // length = 8 (D + EXACT + CLASS + covariates + 5), plus 8 nID + wID with ID variables
  const ViewCase cases[] = {
      {0, 0, 0, 0, 0, 1, 48},   {0, 0, 0, 0, 7, 9, 168},   {0, 0, 2, 0, 7, 9, 184},
      {0, 0, 0, 3, 7, 9, 192},  {0, 0, 2, 3, 7, 9, 208},   {1, 8, 0, 0, 7, 9, 184},
      {2, 24, 1, 1, 2, 4, 144}, {5, 40, 3, 2, 0, 12, 256}, {0, 16, 0, 0, 1, 3, 72},  // no IDs: no text block
  };
  for (const ViewCase &c : cases) {
    zuv::test::TestPool pool;
    qrn_state s{};
    s.run.pool = pool.pool();
    s.input.nid = c.nid;
    s.weights.idtextlen = c.idtextlen;
    s.model.nexact = c.nexact;
    s.balance.nclsdisp = c.nclsind;
    s.statvec.nvec = c.ncov;
    ASSERT_EQ(lay_out(s, c.width), 0);
    const qrn_recview &v = s.work.lregview;
    SCOPED_TRACE(testing::Message() << "ID " << c.nid << " EXACT " << c.nexact << " CLASS " << c.nclsind
                                    << " covariates " << c.ncov << " D " << c.width);
    EXPECT_EQ(v.length, c.length);
    EXPECT_EQ(v.pad, 0u);
    for (int32_t i = 0; i < qrn_lreg_fixed; ++i) {
      EXPECT_EQ(reinterpret_cast<uint8_t *>(v.slot[i]), v.buffer + 8 * i);
    }
    EXPECT_EQ(v.slot[qrn_lreg_fixed], nullptr);
    const auto at = [&](int32_t block) { return v.block[block] == nullptr ? -1 : v.block[block] - v.buffer; };
    const int64_t B = 40 + 8 * c.width;
    EXPECT_EQ(at(qrn_lregb_design), 40);
    EXPECT_EQ(at(qrn_lregb_exact), c.nexact > 0 ? B : -1);
    EXPECT_EQ(at(qrn_lregb_clsind), c.nclsind > 0 ? B + 8 * c.nexact : -1);
    EXPECT_EQ(at(qrn_lregb_cov), c.ncov > 0 ? B + 8 * (c.nexact + c.nclsind) : -1);
    const int64_t ids = B + 8 * (c.nexact + c.nclsind + c.ncov);
    EXPECT_EQ(at(qrn_lregb_idnum), c.nid > 0 ? ids : -1);
    EXPECT_EQ(at(qrn_lregb_idtext), c.nid > 0 ? ids + 8 * c.nid : -1);
  }
}

TEST(LregView, BufferKeptWhileLongEnough) {
  zuv::test::TestPool pool;
  qrn_state s{};
  s.run.pool = pool.pool();
  s.statvec.nvec = 2;
  ASSERT_EQ(lay_out(s, 9), 0);
  uint8_t *first = s.work.lregview.buffer;
  ASSERT_EQ(lay_out(s, 4), 0);  // a narrower group reuses it
  EXPECT_EQ(s.work.lregview.buffer, first);
  EXPECT_EQ(s.work.lregview.length, 8u * (4 + 2 + 5));
  ASSERT_EQ(lay_out(s, 20), 0);  // a wider one needs a longer buffer
  EXPECT_NE(s.work.lregview.buffer, first);
  EXPECT_EQ(s.work.lregcap, 8u * (20 + 2 + 5));
  EXPECT_EQ(pool.live(), 2);
}

}  // namespace

}  // namespace lregview_test
