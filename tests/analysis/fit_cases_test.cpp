// The fit and the scoring on small groups: dependent columns, separation, zero weights,
// FREQ and WEIGHT, scores from the data at their limits, and BY groups fitted apart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "analysis/scores.h"
#include "numeric/blas.h"
#include "tests/analysis/model_records.h"

namespace fit_cases_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::ModelRun;
using analysis_test::run_model;
using analysis_test::Unit;

// A group of n units with one covariate that does not separate the groups.
Group overlapping(int n, double shift = 0.0) {
  Group g;
  for (int i = 0; i < n; ++i) {
    Unit u;
    u.treat = (i % 3 == 0 || i % 7 == 0) ? 1 : 0;
    u.x = {1, std::sin(i * 1.3) + shift * u.treat, std::cos(i * 0.7)};
    g.push_back(u);
  }
  return g;
}

// The data the read phase reads; the records come from the groups given to run_model.
ModelRun run(const std::string &statements, const std::vector<Group> &groups, int by_groups = 1) {
  AnalysisHost host;
  std::string csv = "g,treat,x,p\n";
  for (int b = 0; b < by_groups; ++b) {
    for (int i = 0; i < 4; ++i) csv += std::to_string(b) + "," + std::to_string(i % 2) + ",1,0.5\n";
  }
  host.write("d", csv);
  return run_model(host, "proc quarnel data=work.d region=allobs" + statements, groups);
}

const char kModel[] = "; class treat; psmodel treat = x;";

std::vector<double> lps_of(const analysis_test::GroupResult &g) {
  std::vector<double> out;
  for (const auto &r : g.vout) out.push_back(r[qrn_vout_lps]);
  return out;
}

TEST(FitCases, ADuplicatedColumnIsDroppedOnceWithItsEstimateZero) {
  Group plain = overlapping(40), doubled = plain;
  for (Unit &u : doubled) u.x.insert(u.x.begin() + 2, u.x[1]);  // column 2 repeats column 1
  const ModelRun a = run(kModel, {plain}), b = run(kModel, {doubled});
  ASSERT_EQ(1u, a.groups.size()) << a.messages;
  ASSERT_EQ(1u, b.groups.size()) << b.messages;
  EXPECT_EQ("", a.messages);
  EXPECT_EQ("233", b.messages);
  EXPECT_EQ(4, b.status);
  EXPECT_EQ(1, b.groups[0].scores.n_dropped);
  ASSERT_EQ(4u, b.groups[0].est.size());
  EXPECT_EQ(0.0, b.groups[0].est[2]);
  EXPECT_NE(0.0, b.groups[0].est[1]);
  const auto la = lps_of(a.groups[0]), lb = lps_of(b.groups[0]);
  for (size_t i = 0; i < la.size(); ++i) EXPECT_NEAR(la[i], lb[i], 1e-12) << i;
}

TEST(FitCases, DependenceIsJudgedAgainstEachColumnsOwnSumOfSquares) {
  // Values near 1e-5 that vary: a small sum of squares, but no dependence. The optimiser may
  // struggle with such a column; the sweep keeps it.
  Group small = overlapping(40);
  for (size_t i = 0; i < small.size(); ++i) small[i].x[2] = 1e-5 * (1 + 0.5 * std::cos(3.0 * i));
  const ModelRun a = run(kModel, {small});
  ASSERT_EQ(1u, a.groups.size()) << a.messages;
  EXPECT_EQ(std::string::npos, a.messages.find("233")) << a.messages;
  EXPECT_EQ(0, a.groups[0].scores.n_dropped);
  // Values near 1e6 that hardly vary lie on the intercept: dropped.
  Group large = overlapping(40);
  for (size_t i = 0; i < large.size(); ++i) large[i].x[2] = 1e6 + 1e-3 * std::sin(5.0 * i);
  const ModelRun b = run(kModel, {large});
  ASSERT_EQ(1u, b.groups.size()) << b.messages;
  EXPECT_EQ("233", b.messages);
  EXPECT_EQ(1, b.groups[0].scores.n_dropped);
  EXPECT_EQ(0.0, b.groups[0].est[2]);
}

TEST(FitCases, SeparatedDataWarnAndTheGroupGoesOn) {
  // Treated at x >= 0, controls at x <= 0, one of each at 0: the estimates grow without
  // bound, and the score ranges still touch. All but the two units at 0 get scores numerically
  // 0 or 1, which a warning of their own counts after the fit's.
  Group g;
  for (int i = 0; i < 20; ++i) g.push_back(Unit{i < 10 ? 1.0 : 0.0, {1, i < 10 ? i * 1.0 : 10.0 - i}});
  const ModelRun r = run(kModel, {g});
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  EXPECT_EQ("232 320", r.messages);
  ASSERT_EQ(2u, r.texts.size());
  EXPECT_EQ(r.texts[1],
            "The propensity scores of 18 observations are numerically 0 or 1 (within 1.11E-10): the covariates may "
            "separate the treated from the control observations, and then the model's estimates do not exist.");
  EXPECT_EQ(4, r.status);
  EXPECT_EQ(20u, r.groups[0].vout.size());
}

TEST(FitCases, ZeroWeightsOfEveryTreatedUnitAbandonTheGroupWithoutRaisingTheStatus) {
  Group g = overlapping(30);
  for (Unit &u : g) {
    if (u.treat > 0.5) u.weight = 0;
  }
  const ModelRun r = run(kModel, {g});
  EXPECT_EQ(0u, r.groups.size());
  EXPECT_EQ("224", r.messages);
  EXPECT_EQ(0, r.status);
}

TEST(FitCases, FrequenciesCountAsRepeatedUnitsAndWeightsScaleTheLikelihood) {
  Group base = overlapping(30), freq = base, repeated = base, weighted = base;
  freq[4].freq = 3;
  repeated.push_back(base[4]);
  repeated.push_back(base[4]);
  for (Unit &u : weighted) u.weight = 2.5;  // a common weight leaves the estimates
  const ModelRun a = run(kModel, {freq}), b = run(kModel, {repeated}), c = run(kModel, {weighted}),
                 d = run(kModel, {base});
  for (const ModelRun *m : {&a, &b, &c, &d}) ASSERT_EQ(1u, m->groups.size()) << m->messages;
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(a.groups[0].est[j], b.groups[0].est[j], 1e-7) << j;
    EXPECT_NEAR(c.groups[0].est[j], d.groups[0].est[j], 1e-7) << j;
    EXPECT_GT(std::fabs(a.groups[0].est[j] - d.groups[0].est[j]), 1e-4) << j;
  }
  EXPECT_EQ(a.groups[0].all.n_trt + a.groups[0].all.n_ctl, 32.0);
}

TEST(FitCases, TwoByGroupsAreFittedApartAndAnAbandonedOneLeavesTheNext) {
  Group first = overlapping(30), second = overlapping(30, 1.5);
  const ModelRun both = run(std::string(kModel) + " by g;", {first, second}, 2);
  ASSERT_EQ(2u, both.groups.size()) << both.messages;
  EXPECT_GT(std::fabs(both.groups[0].est[1] - both.groups[1].est[1]), 0.5);
  for (Unit &u : first) {
    if (u.treat > 0.5) u.weight = 0;
  }
  const ModelRun one = run(std::string(kModel) + " by g;", {first, second}, 2);
  ASSERT_EQ(1u, one.groups.size()) << one.messages;
  EXPECT_EQ("224", one.messages);
  for (size_t j = 0; j < 3; ++j) EXPECT_EQ(both.groups[1].est[j], one.groups[0].est[j]);
}

struct PsValue {
  double value;
  const char *messages;  // empty: accepted
};

TEST(FitCases, ScoresFromTheDataAtTheirLimits) {
  const PsValue cases[] = {{2e-10, ""}, {1e-10, "234 282"}, {0.9999999998, ""}, {0.99999999989, "235 282"}, {0.5, ""}};
  for (const PsValue &c : cases) {
    SCOPED_TRACE(c.value);
    Group g = overlapping(12);
    for (size_t i = 0; i < g.size(); ++i) g[i].psvalue = 0.2 + 0.05 * static_cast<double>(i);
    g[5].psvalue = c.value;
    const ModelRun r = run("; class treat; psdata treatvar=treat ps=p;", {g});
    EXPECT_EQ(c.messages, r.messages);
    EXPECT_EQ(0, r.status);
    ASSERT_EQ(*c.messages ? 0u : 1u, r.groups.size());
    if (r.groups.empty()) continue;
    EXPECT_EQ(c.value, r.groups[0].vout[5][qrn_vout_ps]);
    EXPECT_NEAR(std::log(c.value / (1 - c.value)), r.groups[0].vout[5][qrn_vout_lps], 1e-12);
  }
}

TEST(FitCases, LogitsFromTheDataGiveTheirScores) {
  Group g = overlapping(12);
  for (size_t i = 0; i < g.size(); ++i) g[i].psvalue = -3.0 + 0.5 * static_cast<double>(i);
  g[6].psvalue = 0.0;
  const ModelRun r = run("; class treat; psdata treatvar=treat lps=p; psweight weight=atewgt;", {g});
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const auto &rec = r.groups[0].vout[6];
  EXPECT_EQ(0.5, rec[qrn_vout_ps]);
  EXPECT_EQ(2.0, rec[qrn_vout_atewgt]);
  EXPECT_NEAR(1 / (1 + std::exp(3.0)), r.groups[0].vout[0][qrn_vout_ps], 1e-16);
}

}  // namespace

namespace {

TEST(FitCases, AnAcceptedPointCostsOnePassAndTheGuardedKernelsGiveTheSameBits) {
  // With the reference library the passes run unguarded under a watch, and the objective of
  // the start and of each line search's first trial brings the derivatives along, which the
  // optimiser asks for next at that point. With another library record every pass goes
  // through the guarded kernels and reads only what it is asked for: an objective pass and a
  // derivative pass per point, twice as many. The estimates and scores are equal to the bit.
  const ModelRun a = run(kModel, {overlapping(60, 0.4)});
  ASSERT_EQ(1u, a.groups.size()) << a.messages;
  const int32_t passes = a.groups[0].scores.fit_passes;
  EXPECT_GE(passes, 3);
  const ModelRun again = run(kModel, {overlapping(60, 0.4)});
  EXPECT_EQ(passes, again.groups[0].scores.fit_passes);

  const zblasops other = zblasref;  // the same routines, but not the reference record
  zblas = &other;
  const ModelRun b = run(kModel, {overlapping(60, 0.4)});
  zblas = &zblasref;
  ASSERT_EQ(1u, b.groups.size()) << b.messages;
  EXPECT_EQ(2 * passes, b.groups[0].scores.fit_passes);
  ASSERT_EQ(a.groups[0].est.size(), b.groups[0].est.size());
  for (size_t j = 0; j < a.groups[0].est.size(); ++j) {
    EXPECT_EQ(std::bit_cast<uint64_t>(a.groups[0].est[j]), std::bit_cast<uint64_t>(b.groups[0].est[j])) << j;
  }
  const auto la = lps_of(a.groups[0]), lb = lps_of(b.groups[0]);
  ASSERT_EQ(60u, la.size());
  for (size_t i = 0; i < la.size(); ++i) EXPECT_EQ(std::bit_cast<uint64_t>(la[i]), std::bit_cast<uint64_t>(lb[i])) << i;
}

}  // namespace

}  // namespace fit_cases_test
