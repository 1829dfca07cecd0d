#include "tests/analysis/round_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/progress.h"

namespace analysis_test {

void expect_rounds_price_up_to(const std::vector<zuv::Progress::Snapshot> &seen, int32_t rounds, int64_t treated,
                               size_t counts, bool in_order) {
  int64_t arcs = 0;
  for (int32_t round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<int64_t> priced;
    bool solved = false;
    for (const auto &s : seen) {
      if (s.round != round) continue;
      EXPECT_GE(s.arcs, arcs);
      arcs = s.arcs;
      if (s.activity == qvactivity_solving) {
        EXPECT_TRUE(priced.empty()) << "a round solves before it prices";
        EXPECT_EQ(0, s.total);
        solved = true;
        continue;
      }
      ASSERT_EQ(qvactivity_pricing, s.activity);
      EXPECT_EQ(qvunit_treated, s.unit);
      EXPECT_EQ(treated, s.total);
      priced.push_back(s.done);
    }
    EXPECT_TRUE(solved);
    if (!in_order) {
      std::sort(priced.begin(), priced.end());
      // Threads whose adds come close together each read the count after the last of them,
      // so the total may be seen more than once as the round's pricing ends.
      while (priced.size() > 1 && priced[priced.size() - 2] == treated) priced.pop_back();
    }
    ASSERT_GE(priced.size(), counts) << "the count moves";
    EXPECT_EQ(0, priced.front());
    EXPECT_EQ(treated, priced.back());
    for (size_t j = 1; j < priced.size(); ++j) {
      EXPECT_LE(priced[j - 1], priced[j]);
      EXPECT_LT(priced[j - 1], treated) << "the total shown before the round's pricing ended";
    }
  }
}

}  // namespace analysis_test
