// Propensity-score strata on scores given by the data: the targets and midpoint boundaries,
// ties at a target, the units outside the region, and the groups the strata fail in.
#include <gtest/gtest.h>

#include <cmath>

#include "host/missing.h"
#include "tests/analysis/model_records.h"

namespace strata_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::ModelRun;
using analysis_test::run_model;
using analysis_test::Unit;

Group scored(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double p : treated) g.push_back(Unit{1, {1}, 1, 1, p});
  for (double p : controls) g.push_back(Unit{0, {1}, 1, 1, p});
  return g;
}

ModelRun run(const std::string &proc, const std::string &strata, const Group &g) {
  AnalysisHost host;
  host.write("d", "treat,p\n1,0.5\n0,0.5\n");
  return run_model(
      host, "proc quarnel data=work.d" + proc + "; class treat; psdata treatvar=treat(treated='1') ps=p;" + strata,
      {g});
}

// The stratum of every record, in score order (0 for a missing one).
std::vector<double> strata_of(const GroupResult &g) {
  std::vector<double> out;
  for (const auto &r : g.vout) out.push_back(is_missing(r[qrn_vout_stratum]) ? 0 : r[qrn_vout_stratum]);
  return out;
}

const std::vector<double> kTen = {0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50, 0.55};

TEST(Strata, TenTreatedInFiveStrataOfTwo) {
  // Controls just either side of the first boundary, one exactly on it, and one in each
  // later stratum.
  const ModelRun r =
      run(" region=allobs", " strata nstrata=5;", scored(kTen, {0.16, 0.175, 0.19, 0.32, 0.42, 0.52, 0.6}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  EXPECT_EQ("", r.messages);
  const GroupResult &g = r.groups[0];
  EXPECT_EQ(5, g.strata);
  EXPECT_EQ(1, g.strataformed);
  // Score order: .10 .15 .16c .175c | .19c .20 .25 | .30 .32c .35 | .40 .42c .45 | .50 .52c .55 .6c
  EXPECT_EQ((std::vector<double>{1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5}), strata_of(g));
  const double bounds[] = {0.175, 0.275, 0.375, 0.475};
  for (int m = 1; m <= 4; ++m) EXPECT_NEAR(bounds[m - 1], g.strps[qrn_strps_bound][m], 1e-15) << m;
  EXPECT_EQ((std::vector<int64_t>{0, 2, 2, 2, 2, 2}), g.strn[qrn_strn_trt]);
  EXPECT_EQ((std::vector<int64_t>{0, 2, 1, 1, 1, 2}), g.strn[qrn_strn_ctl]);
  EXPECT_EQ((std::vector<int64_t>{0, 4, 7, 10, 13, 17}), g.strn[qrn_strn_cum_all]);
  EXPECT_EQ((std::vector<int64_t>{0, 2, 4, 6, 8, 10}), g.strn[qrn_strn_cum_trt]);
  EXPECT_DOUBLE_EQ(0.10, g.strps[qrn_strps_lo][1]);
  EXPECT_DOUBLE_EQ(0.175, g.strps[qrn_strps_hi][1]);
  EXPECT_DOUBLE_EQ(0.19, g.strps[qrn_strps_lo][2]);
  EXPECT_DOUBLE_EQ(0.6, g.strps[qrn_strps_hi][5]);
}

TEST(Strata, AStratumWithoutControlsIsKeptButNotFormed) {
  const ModelRun r = run(" region=allobs", " strata nstrata=5;", scored(kTen, {0.12, 0.22, 0.60}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  EXPECT_EQ("246", r.messages);  // stratum 3 (0.30, 0.35) holds no control
  EXPECT_EQ(4, r.status);
  EXPECT_EQ(5, r.groups[0].strata);
  EXPECT_EQ(0, r.groups[0].strataformed);
  EXPECT_EQ((std::vector<double>{1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5}), strata_of(r.groups[0]));
}

TEST(Strata, AStratumWithoutTreatedUnitsUnderKeyTotal) {
  // Strata of four units each: the first holds only controls.
  Group g = scored({0.5, 0.6, 0.8}, {0.1, 0.2, 0.3, 0.4, 0.7});
  const ModelRun r = run(" region=allobs", " strata nstrata=2 key=total;", g);
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  EXPECT_EQ("247", r.messages);
  EXPECT_EQ(0, r.groups[0].strataformed);
  EXPECT_EQ((std::vector<int64_t>{0, 0, 3}), r.groups[0].strn[qrn_strn_trt]);
}

TEST(Strata, TiedScoresAtATargetStayTogether) {
  // Three treated units share 0.15 at the first target of 2: the first stratum takes all of
  // them, the other targets are spread again over what is left (4, 6, 8, 10 become 5, 7, 9, 10).
  std::vector<double> tied = {0.10, 0.15, 0.15, 0.15, 0.30, 0.35, 0.40, 0.45, 0.50, 0.55};
  const ModelRun r = run(" region=allobs", " strata nstrata=5;", scored(tied, {0.05, 0.2, 0.32, 0.42, 0.47, 0.6}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  EXPECT_EQ("", r.messages);
  const GroupResult &g = r.groups[0];
  EXPECT_EQ((std::vector<int64_t>{0, 4, 1, 2, 2, 1}), g.strn[qrn_strn_trt]);
  EXPECT_NEAR(0.225, g.strps[qrn_strps_bound][1], 1e-15);
}

TEST(Strata, UnitsOutsideTheRegionHaveNoStratum) {
  const ModelRun r =
      run(" region=treated(extend=0)", " strata nstrata=2;", scored({0.3, 0.4, 0.5, 0.6}, {0.1, 0.35, 0.45, 0.9}));
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  // The boundary 0.45 lies on a control, which goes to the lower stratum.
  EXPECT_EQ((std::vector<double>{0, 1, 1, 1, 1, 2, 2, 0}), strata_of(r.groups[0]));
  EXPECT_EQ((std::vector<int64_t>{0, 4, 6}), r.groups[0].strn[qrn_strn_cum_all]);
}

TEST(Strata, TooFewUnitsForTheStrata) {
  struct Case {
    const char *strata;
    std::vector<double> treated, controls;
    const char *message;
  };
  const Case cases[] = {
      // Three treated for five strata: the targets 0, 1, 1, 2, 3 repeat.
      {" strata nstrata=5;", {0.3, 0.4, 0.5}, {0.2, 0.35, 0.45, 0.6}, "241"},
      {" strata nstrata=8 key=total;", {0.3, 0.4, 0.5}, {0.2, 0.35, 0.45, 0.6}, "240"},
      // Tied scores at the first target leave too few units for the strata after it.
      {" strata nstrata=3;", {0.3, 0.3, 0.3, 0.3, 0.3, 0.5}, {0.2, 0.4, 0.7}, "243"},
      {" strata nstrata=3 key=total;", {0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0.3, 0.3, 0.4}, "242"},
      // Ties at the end leave the last stratum unclosed.
      {" strata nstrata=3 key=total;", {0.3, 0.5, 0.5}, {0.4, 0.5, 0.5}, "244"},
      {" strata nstrata=3;", {0.3, 0.4, 0.5, 0.5, 0.5, 0.5}, {0.2, 0.45, 0.7}, "245"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.strata);
    const ModelRun r = run(" region=allobs", c.strata, scored(c.treated, c.controls));
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ(c.message, r.messages);
    EXPECT_EQ(4, r.status);
    EXPECT_EQ(0, r.groups[0].strata);
    for (const auto &rec : r.groups[0].vout)
      EXPECT_TRUE(is_missing(rec[qrn_vout_stratum]) || rec[qrn_vout_stratum] == 0);
  }
}

}  // namespace

}  // namespace strata_test
