// The stretch maximum the pricing walks bound their sides with, against a scan of the values.
#include <gtest/gtest.h>

#include <random>

#include "analysis/match/stretch.h"

namespace {

using Wide = qrn_stretch_max::Wide;

// Every answer bounds the stretch's largest value; one that spans blocks, or that starts or ends
// at an edge of its block, is that value exactly (otherwise it may be the largest of the block's
// part on either side of the stretch).
TEST(StretchMax, BoundsEveryStretchAndIsExactAcrossBlocks) {
  std::mt19937_64 rng(7);
  for (int64_t n : {1, 63, 64, 65, 200, 1000, 4097}) {
    SCOPED_TRACE(n);
    std::vector<Wide> values(static_cast<size_t>(n));
    for (auto &v : values)
      v = rng() % 5 == 0 ? qrn_stretch_max::low() : Wide{static_cast<int64_t>(rng() % 2001) - 1000};
    qrn_stretch_max s;
    s.build(values);
    for (int trial = 0; trial < 3000; ++trial) {
      auto first = static_cast<int32_t>(rng() % n), last = static_cast<int32_t>(rng() % n);
      if (first > last) std::swap(first, last);
      Wide most = qrn_stretch_max::low();
      for (int32_t k = first; k <= last; ++k) most = std::max(most, values[static_cast<size_t>(k)]);
      const Wide got = s.over(first, last);
      EXPECT_GE(got, most) << first << ".." << last;
      const bool one_block = first / kQrnWalkBlock == last / kQrnWalkBlock;
      const bool from_edge = first % kQrnWalkBlock == 0 || last % kQrnWalkBlock == kQrnWalkBlock - 1 || last == n - 1;
      if (!one_block || from_edge) {
        EXPECT_EQ(most, got) << first << ".." << last;
      }
    }
    for (int64_t b = 0; b * kQrnWalkBlock < n; ++b) {
      Wide most = qrn_stretch_max::low();
      for (int64_t k = b * kQrnWalkBlock; k < std::min(n, (b + 1) * kQrnWalkBlock); ++k)
        most = std::max(most, values[k]);
      EXPECT_EQ(most, s.block(b));
    }
  }
}

}  // namespace
