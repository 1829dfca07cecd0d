// The support region on scores given by the data: its bounds under every REGION=, the
// tolerance at a bound, an extension on the logit scale, the failures, and the largest
// weights it offers to the top lists.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "analysis/scores.h"
#include "tests/analysis/model_records.h"

namespace region_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::ModelRun;
using analysis_test::run_model;
using analysis_test::Unit;

Group scored(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double p : treated) g.push_back(Unit{1, {1}, 1, 1, p});
  for (double p : controls) g.push_back(Unit{0, {1}, 1, 1, p});
  return g;
}

ModelRun run(const std::string &proc, const std::string &rest, const Group &g) {
  AnalysisHost host;
  host.write("d", "treat,p\n1,0.5\n0,0.5\n");
  return run_model(host, "proc quarnel data=work.d" + proc + "; class treat; psdata treatvar=treat ps=p;" + rest, {g});
}

const std::vector<double> kTreated = {0.3, 0.5, 0.9}, kControls = {0.1, 0.4, 0.6, 0.2};

struct RegionCase {
  const char *region;
  double lo, hi;
  int inside_trt, inside_ctl;
};

TEST(Region, BoundsOfEveryChoice) {
  const RegionCase cases[] = {
      {" region=cs(extend=0)", 0.3, 0.6, 2, 2},
      {" region=treated(extend=0)", 0.3, 0.9, 3, 2},
      {" region=allobs", 0.1, 0.9, 3, 4},
      {" region=allobs(psmin=0.15 psmax=0.55)", 0.15, 0.55, 2, 2},
  };
  for (const RegionCase &c : cases) {
    SCOPED_TRACE(c.region);
    const ModelRun r = run(c.region, "", scored(kTreated, kControls));
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ("", r.messages);
    EXPECT_DOUBLE_EQ(c.lo, r.groups[0].scores.reg_lo);
    EXPECT_DOUBLE_EQ(c.hi, r.groups[0].scores.reg_hi);
    EXPECT_EQ(c.inside_trt, r.groups[0].scores.reg_f_trt);
    EXPECT_EQ(c.inside_ctl, r.groups[0].scores.reg_f_ctl);
    int marked = 0;
    for (const auto &rec : r.groups[0].vout) marked += rec[qrn_vout_status] == 1.0;
    EXPECT_EQ(c.inside_trt + c.inside_ctl, marked);
  }
}

TEST(Region, ABoundTakesScoresWithinItsTolerance) {
  // The upper bound is the largest control score, 0.6; treated units just above it.
  const ModelRun r = run(" region=cs(extend=0)", "", scored({0.3, 0.6 + 1e-10, 0.6 + 1e-9, 0.9}, {0.1, 0.4, 0.6}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &v = r.groups[0].vout;
  EXPECT_EQ(1.0, v[1][qrn_vout_status]);
  EXPECT_EQ(0.0, v[2][qrn_vout_status]);
  EXPECT_EQ(2, r.groups[0].scores.reg_f_trt);
}

// QRNVOUT is read and its flags put back a block of records at a time: with thousands of
// records (several blocks, the last one partial) every record must keep its own flag, in
// its own place.
TEST(Region, EveryRecordOfManyBlocksGetsItsOwnFlag) {
  Group g;
  std::vector<double> expected;
  for (int32_t i = 0; i < 3001; ++i) {
    const bool treated = i % 3 == 0;
    // Treated scores from 0.3 to 0.7, controls from 0.1 to about 0.9, none at a bound.
    const double p = treated ? 0.3 + 0.4 * (i % 101) / 100.0 : 0.1 + 0.8 * ((i * 37) % 211) / 211.0 + 1e-4;
    g.push_back(Unit{treated ? 1.0 : 0.0, {1}, 1, 1, p});
    expected.push_back(treated || (p >= 0.3 && p <= 0.7) ? 1.0 : 0.0);
  }
  const ModelRun r = run(" region=treated(extend=0)", "", g);
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &v = r.groups[0].vout;
  ASSERT_EQ(g.size(), v.size());
  int32_t inside = 0, wrong = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    EXPECT_EQ(static_cast<double>(k + 1), v[k][qrn_vout_obs]);
    inside += v[k][qrn_vout_status] == 1.0;
    wrong += v[k][qrn_vout_status] != expected[k];
  }
  EXPECT_EQ(0, wrong);
  EXPECT_GT(inside, 1500);
  EXPECT_LT(inside, 3001);
  EXPECT_EQ(inside, r.groups[0].scores.reg_f_trt + r.groups[0].scores.reg_f_ctl);
}

TEST(Region, AnExtensionOnTheLogitScaleIsAsymmetricOnTheScoreScale) {
  const ModelRun r = run(" region=treated(extend(stat=lps mult=one)=0.5)", "", scored(kTreated, kControls));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const double lo = 1 / (1 + std::exp(-(std::log(0.3 / 0.7) - 0.5)));
  const double hi = 1 / (1 + std::exp(-(std::log(0.9 / 0.1) + 0.5)));
  EXPECT_NEAR(lo, r.groups[0].scores.reg_lo, 1e-15);
  EXPECT_NEAR(hi, r.groups[0].scores.reg_hi, 1e-15);
  EXPECT_GT(0.3 - lo, 2 * (hi - 0.9));  // widened more on the side nearer one half
}

TEST(Region, GroupsThatCannotFormARegionAreAbandoned) {
  struct Failing {
    const char *region;
    std::vector<double> treated, controls;
    const char *message;
  };
  const Failing cases[] = {
      {" region=cs(extend=0)", {0.6, 0.7, 0.8}, {0.1, 0.2, 0.3}, "236"},
      {" region=cs(extend=0)", {0.3, 0.5, 0.6}, {0.1, 0.2, 0.31}, "237"},
      {" region=cs(extend=0)", {0.3, 0.5, 0.6}, {0.1, 0.2, 0.55}, "238"},
      {" region=allobs", {0.5, 0.500015}, {0.500005, 0.50002}, "239"},  // LPS width 8e-5
  };
  for (const Failing &c : cases) {
    SCOPED_TRACE(c.message);
    const ModelRun r = run(c.region, "", scored(c.treated, c.controls));
    EXPECT_EQ(0u, r.groups.size());
    EXPECT_EQ(c.message, r.messages);
    EXPECT_EQ(112, r.status);
  }
}

TEST(Region, WeightedSampleAndItsVariances) {
  const ModelRun r = run(" region=allobs", " psweight weight=atewgt;", scored(kTreated, kControls));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &g = r.groups[0];
  double wt = 0, wc = 0, mt = 0, mc = 0;
  for (double p : kTreated) wt += 1 / p, mt += 1;
  for (double p : kControls) wc += 1 / (1 - p), mc += p / (1 - p);
  EXPECT_NEAR(wt, g.weighted.w_trt, 1e-12);
  EXPECT_NEAR(wc, g.weighted.w_ctl, 1e-12);
  EXPECT_NEAR(mt / wt, g.st_weighted.mean_trt, 1e-12);  // sum of w p over sum of w
  EXPECT_NEAR(mc / wc, g.st_weighted.mean_ctl, 1e-12);
  double ss = 0;
  for (double p : kTreated) ss += (1 / p) * (p - mt / wt) * (p - mt / wt);
  EXPECT_NEAR(ss / (wt - 1), g.st_weighted.var_trt, 1e-12);
  EXPECT_EQ(0.1, g.st_weighted.min_ctl);
  EXPECT_NEAR(1 / 0.3, g.scores.wgt_max, 1e-12);
}

}  // namespace

namespace {

TEST(Region, OutputObservationsUnderEachObsChoice) {
  // Six input observations, the third without a score: five used, one outside the region.
  struct Case {
    const char *obs;
    std::vector<std::string> scores;
  };
  const Case cases[] = {{"", {"0.3", "0.5", ".", "0.4", "0.2", "0.45"}},
                        {"(obs=region)", {"0.3", "0.5", "0.4", "0.45"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.obs);
    AnalysisHost host;
    host.write("d", "treat,p\n1,0.3\n1,0.5\n1,.\n0,0.4\n0,0.2\n0,0.45\n");
    const Group g = scored({0.3, 0.5}, {0.4, 0.2, 0.45});
    const ModelRun r = run_model(host,
                                 std::string("proc quarnel data=work.d region=allobs(psmin=0.25); class treat; "
                                             "psdata treatvar=treat ps=p; output out") +
                                     c.obs + "=work.o ps=s;",
                                 {g});
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    std::ifstream in(host.work + "/o.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ("treat,p,s,_ATTWGT_", line);  // the weight of the default kind is added
    std::vector<std::string> scores;
    while (std::getline(in, line)) {
      const size_t a = line.find(',', line.find(',') + 1) + 1;
      scores.push_back(line.substr(a, line.find(',', a) - a));
    }
    EXPECT_EQ(c.scores, scores);
  }
}

}  // namespace

namespace {

Group logits(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double l : treated) g.push_back(Unit{1, {1}, 1, 1, l});
  for (double l : controls) g.push_back(Unit{0, {1}, 1, 1, l});
  return g;
}

ModelRun run_logits(const std::string &rest, const Group &g) {
  AnalysisHost host;
  host.write("d", "treat,l\n1,0\n0,0\n");
  return run_model(host, "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat lps=l;" + rest,
                   {g});
}

TEST(Region, AnInfiniteWeightStaysOutOfTheWeightedSums) {
  // A control with LPS 800 has a score of exactly 1 and an infinite ATE weight.
  const ModelRun r = run_logits(" psweight weight=atewgt;", logits({-1, 0.5, 1}, {-2, 0, 800}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &g = r.groups[0];
  EXPECT_TRUE(std::isinf(g.vout[5][qrn_vout_atewgt]));  // the record keeps its weight
  const double w0 = 1 + std::exp(-2.0), w1 = 2.0;       // 1 / (1 - PS) of the other two
  EXPECT_NEAR(w0 + w1, g.weighted.w_ctl, 1e-12);
  const double p0 = 1 / (1 + std::exp(2.0));
  EXPECT_NEAR((w0 * p0 + w1 * 0.5) / (w0 + w1), g.st_weighted.mean_ctl, 1e-12);
  EXPECT_TRUE(std::isfinite(g.st_weighted.var_ctl));
  EXPECT_EQ(3.0, g.weighted.n_ctl);  // the FREQ total still counts it
}

TEST(Region, TheLargestWeightsEnterTheListsInsideTheRegionOrNot) {
  // REGION=TREATED: the control with LPS 3 lies above the treated range; its weight enters.
  AnalysisHost host;
  host.write("d", "treat,l\n1,0\n0,0\n");
  const Group g = logits({-1, 0.5, 1, 2}, {-3, -0.5, 0.8, 3});
  const ModelRun r = run_model(host,
                               "proc quarnel data=work.d region=treated(extend=0); class treat; "
                               "psdata treatvar=treat lps=l; psweight weight=attwgt nlargestwgt=2;",
                               {g});
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &t = r.groups[0];
  ASSERT_EQ(2u, t.top_ctl.size());
  // ATT weights of the controls are e^LPS: those of LPS 3 (obs 8) and 0.8 (obs 7) are the largest.
  EXPECT_EQ(0.0, t.vout[7][qrn_vout_status]);
  EXPECT_NEAR(std::exp(3.0), t.top_ctl[0].first, 1e-12);
  EXPECT_EQ(8.0, t.top_ctl[0].second);
  EXPECT_NEAR(std::exp(0.8), t.top_ctl[1].first, 1e-12);
  EXPECT_EQ(7.0, t.top_ctl[1].second);
  EXPECT_EQ(1.0, t.top_trt[0].first);  // every treated ATT weight is 1: the first stays
  EXPECT_EQ(1.0, t.top_trt[0].second);
  EXPECT_EQ(2.0, t.top_trt[1].second);
}

}  // namespace

}  // namespace region_test
