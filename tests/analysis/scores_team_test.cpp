// Scoring on a team: a group of several blocks, with frequencies, weights and a score that is
// numerically 1, scored on three members gives the records, the All sample, the caliper and the
// region of the pass on one thread, bit for bit, with scores fitted and scores from the data.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/scores_team.h"
#include "tests/analysis/model_records.h"
#include "zuv/runtime/session.h"

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::ModelRun;
using analysis_test::Unit;

constexpr int kUnits = 150000;  // blocks of the team's pass, the last one short

Group units() {
  Group g;
  for (int i = 0; i < kUnits; ++i) {
    Unit u;
    u.treat = (i % 3 == 0 || i % 7 == 0) ? 1 : 0;
    u.x = {1, std::sin(i * 1.3) + 0.4 * u.treat, std::cos(i * 0.7), (i * 37 % 101) / 25.0};
    u.freq = 1 + i % 3;
    u.weight = 0.5 + (i % 5) / 4.0;
    u.psvalue = i == 4321 ? 40.0 : 0.8 * u.x[1] - 0.3 * u.x[3];  // an LPS whose score is 1
    g.push_back(u);
  }
  return g;
}

ModelRun run_on(const std::string &cpus, const std::string &statements, const Group &g) {
  AnalysisHost host;
  host.session().set_option("CPUCOUNT", cpus, nullptr);
  host.write("d", "treat,x,p\n1,1,0.5\n0,2,0.5\n1,3,0.5\n0,4,0.5\n");
  return analysis_test::run_model(host, "proc quarnel data=work.d" + statements, {g});
}

std::vector<uint64_t> bits(const std::vector<std::vector<double>> &records) {
  std::vector<uint64_t> out;
  for (const auto &r : records) {
    for (double v : r) out.push_back(std::bit_cast<uint64_t>(v));
  }
  return out;
}

std::vector<uint64_t> bits(const GroupResult::Stat &s) {
  return {std::bit_cast<uint64_t>(s.mean_trt), std::bit_cast<uint64_t>(s.mean_ctl), std::bit_cast<uint64_t>(s.var_trt),
          std::bit_cast<uint64_t>(s.var_ctl),  std::bit_cast<uint64_t>(s.min_trt),  std::bit_cast<uint64_t>(s.min_ctl),
          std::bit_cast<uint64_t>(s.max_trt),  std::bit_cast<uint64_t>(s.max_ctl),  std::bit_cast<uint64_t>(s.sd)};
}

TEST(ScoresTeam, ThreeMembersGiveTheRecordsAndSamplesOfOneThread) {
  ASSERT_GE(qrn_scores_members(3, kUnits), 3);
  const Group g = units();
  for (const char *statements : {"; class treat; psmodel treat(treated='1') = x;",
                                 "; class treat; psdata treatvar=treat lps=p; psweight weight=atewgt;"}) {
    SCOPED_TRACE(statements);
    const ModelRun one = run_on("1", statements, g), three = run_on("3", statements, g);
    ASSERT_EQ(1u, one.groups.size()) << one.messages;
    ASSERT_EQ(1u, three.groups.size()) << three.messages;
    const GroupResult &a = one.groups[0], &b = three.groups[0];
    ASSERT_EQ(static_cast<size_t>(kUnits), a.vout.size());
    if (std::string(statements).find("psdata") != std::string::npos) {
      EXPECT_EQ(1.0, a.vout[4321][qrn_vout_ps]);
    }
    EXPECT_TRUE(bits(a.vout) == bits(b.vout));
    EXPECT_EQ(bits(a.st_all), bits(b.st_all));
    EXPECT_EQ(bits(a.st_region), bits(b.st_region));
    EXPECT_EQ(0, std::memcmp(a.psr_all, b.psr_all, sizeof a.psr_all));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.scores.sd_lps), std::bit_cast<uint64_t>(b.scores.sd_lps));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.scores.reg_lo), std::bit_cast<uint64_t>(b.scores.reg_lo));
    EXPECT_EQ(one.messages, three.messages);
  }
}

}  // namespace
