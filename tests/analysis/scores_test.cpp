// The fit, the scores and weights, the support region and the sorts on model records laid
// out by the test: LaLonde against R's glm, and small groups for the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/scores.h"
#include "tests/analysis/model_records.h"

namespace scores_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::ModelRun;
using analysis_test::run_model;
using analysis_test::summary;
using analysis_test::Unit;

// The first %s continues the PROC statement, so its text starts with a space; the second follows
// the semicolon of PSMODEL and takes whole statements.
const char kLalonde[] =
    "proc quarnel data=study.lalonde%s; class treat race; "
    "psmodel treat(treated='1') = age educ race married nodegree re74 re75;%s";

std::string lalonde(const std::string &proc, const std::string &rest) {
  // The finished text has to fit in 511 characters and the terminator; snprintf cuts what goes
  // beyond.
  char text[512];
  std::snprintf(text, sizeof text, kLalonde, proc.c_str(), rest.c_str());
  return text;
}

double slot(const std::vector<double> &rec, int32_t s) { return rec[s]; }

// The bound scales with the expected value, so an expected 0 asks for exact equality. A NaN on
// either side fails, because the comparison is then false.
void expect_rel(double expected, double actual, double tol, const std::string &what) {
  EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected)) << what << ": " << actual << " vs " << expected;
}

// The host ends with this call, so what a test reads afterwards has to come from the ModelRun. A
// test that needs the host's files makes its own host.
ModelRun run_lalonde(const std::string &proc, const std::string &rest) {
  AnalysisHost host;
  return run_model(host, lalonde(proc, rest), {analysis_test::lalonde_units()});
}

// Without a MATCH statement record i is expected to be observation i + 1, which lets the reference
// scores be compared by position.
TEST(Scores, LalondeScoresEqualGlm) {
  const ModelRun run = run_lalonde(" region=allobs", "");
  ASSERT_EQ(1u, run.groups.size()) << run.messages;
  EXPECT_EQ("", run.messages);
  const GroupResult &g = run.groups[0];
  const auto ref = analysis_test::reference_scores();
  ASSERT_EQ(614u, g.vout.size());
  ASSERT_EQ(ref.size(), g.vout.size());
  double loglik = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const auto &r = g.vout[i];
    EXPECT_EQ(static_cast<double>(i + 1), slot(r, qrn_vout_obs));
    // The logistic curve has a slope of at most 1/4, so an LPS off by 1e-6 could still move the PS
    // by 2.5e-7. The PS bound of 1e-7 is therefore a check of its own.
    EXPECT_NEAR(ref[i].lps, slot(r, qrn_vout_lps), 1e-6) << "obs " << i + 1;
    EXPECT_NEAR(ref[i].ps, slot(r, qrn_vout_ps), 1e-7) << "obs " << i + 1;
    EXPECT_EQ(1.0, slot(r, qrn_vout_status));  // every observation is in the region
    const double p = slot(r, qrn_vout_ps);
    // A treated unit adds -log(p) and a control -log(1 - p); log1p keeps the digits of a small p
    // that forming 1 - p first would lose.
    loglik += slot(r, qrn_vout_treat) > 0.5 ? -std::log(p) : -std::log1p(-p);
  }
  // The likelihood is flat at its optimum, so small errors in the scores enter only to second
  // order. That is why this bound can be much tighter than those on the scores.
  expect_rel(243.92196565524904, loglik, 1e-10, "-log L");
  EXPECT_EQ(0, g.scores.n_dropped);
  EXPECT_EQ(9, g.scores.n_kept);
  EXPECT_EQ(0, g.scores.fit_failed);
}

// Whichever kind the statement asks for, the records are expected to carry all three weights, so
// each run checks them all. The kind in use is then tested through the Weighted sample's totals.
TEST(Scores, LalondeWeightTotalsAndPerObservationWeights) {
  for (const char *weight : {"atewgt", "atewgt(stabilize=yes)", "attwgt"}) {
    SCOPED_TRACE(weight);
    const ModelRun run = run_lalonde(" region=allobs", std::string(" psweight weight=") + weight + ";");
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    const GroupResult &g = run.groups[0];
    const auto ref = analysis_test::reference_scores();
    // Each weight is its formula of the record's own score.
    double total[3][2] = {};
    for (size_t i = 0; i < ref.size(); ++i) {
      const auto &r = g.vout[i];
      const int t = slot(r, qrn_vout_treat) > 0.5 ? 1 : 0;
      // With share = 185/614 = 0.3013 and a score of 0.5, a treated unit weighs 2 (ATE), 0.6026
      // (stabilized) and 1 (ATT), and a control 2, 1.3974 and 1.
      const double ps = slot(r, qrn_vout_ps), share = 185.0 / 614.0;
      // A relative 1e-15 is a few units in the last place: room for rounding, but not for a weight
      // taken from another score.
      expect_rel(t ? 1 / ps : 1 / (1 - ps), slot(r, qrn_vout_atewgt), 1e-15, "ATE");
      expect_rel(t ? share / ps : (1 - share) / (1 - ps), slot(r, qrn_vout_atestab), 1e-15, "stabilized");
      expect_rel(t ? 1 : ps / (1 - ps), slot(r, qrn_vout_attwgt), 1e-15, "ATT");
      expect_rel(ref[i].ate, slot(r, qrn_vout_atewgt), 1e-6, "ATE against R");
      // The first index is the kind (0 ATE, 1 stabilized, 2 ATT), the second the group (1 treated,
      // 0 control).
      total[0][t] += slot(r, qrn_vout_atewgt);
      total[1][t] += slot(r, qrn_vout_atestab);
      total[2][t] += slot(r, qrn_vout_attwgt);
    }
    // The totals of R's scores. The optimiser stops once a step would lower the objective by
    // less than 1.1e-12 of its value, which leaves the LPS within 2.3e-7 of R's optimum.
    expect_rel(553.63428755956443, total[0][1], 1e-7, "ATE treated");
    expect_rel(615.99886687280514, total[0][0], 1e-7, "ATE control");
    // Each treated ATT weight is exactly 1, so this total is the count of the treated and does not
    // depend on the fit.
    expect_rel(185.0, total[2][1], 1e-15, "ATT treated");
    // Since p / (1 - p) = 1 / (1 - p) - 1, this is the ATE control total less the 429 controls:
    // 615.9989 - 429 = 186.9989.
    expect_rel(186.99886687280519, total[2][0], 1e-7, "ATT control");
    expect_rel(166.81163387381014, total[1][1], 1e-7, "stabilized treated");
    expect_rel(430.39660242415869, total[1][0], 1e-7, "stabilized control");
    // The Weighted sample's totals are those of the weight kind in use.
    const std::string w = weight;
    // The numbers are the first index of total; the stabilized kind is what remains after the two
    // exact matches.
    const int kind = w == "attwgt" ? 2 : w == "atewgt" ? 0 : 1;
    expect_rel(total[kind][1], g.weighted.w_trt, 1e-12, "weighted treated");
    expect_rel(total[kind][0], g.weighted.w_ctl, 1e-12, "weighted control");
    // The sample's counts stay unweighted, the same under each kind.
    EXPECT_EQ(185.0, g.weighted.n_trt);
    EXPECT_EQ(429.0, g.weighted.n_ctl);
    // A treated unit's plain ATE weight is its stabilized weight times 614/185 = 3.3189, and that
    // factor is the scale expected here; the other two kinds expect 1.
    EXPECT_NEAR(kind == 2 ? 1.0 : kind == 1 ? 1.0 : 614.0 / 185.0, g.scores.wscale_trt, 1e-12);
  }
}

TEST(Scores, LalondeAllAndRegionSamplesEqualR) {
  const ModelRun run = run_lalonde("", " match distance=lps;");
  ASSERT_EQ(1u, run.groups.size()) << run.messages;
  const GroupResult &g = run.groups[0];
  // The matching default: the treated LPS range widened by 0.25 pooled standard deviations.
  expect_rel(0.017948108342276697, g.scores.reg_lo, 1e-6, "lower bound");
  expect_rel(0.89052980797783232, g.scores.reg_hi, 1e-6, "upper bound");
  // The region contains the whole treated range, so all 185 treated stay in; 28 of the 429
  // controls fall outside it.
  EXPECT_EQ(185, g.scores.reg_f_trt);
  EXPECT_EQ(401, g.scores.reg_f_ctl);
  // st and psr point into the run's group, so the run has to outlive the rows.
  struct Row {
    const char *name;
    const GroupResult::Stat &st;
    const double *psr;
    double n_trt, n_ctl;
  };
  const Row rows[] = {{"all", g.st_all, g.psr_all, g.all.n_trt, g.all.n_ctl},
                      {"reg", g.st_region, g.psr_region, g.region.n_trt, g.region.n_ctl}};
  for (const Row &r : rows) {
    const std::string n = r.name;
    SCOPED_TRACE(n);
    EXPECT_EQ(summary(n + "_trt1"), r.n_trt);
    EXPECT_EQ(summary(n + "_ctl1"), r.n_ctl);
    EXPECT_NEAR(summary(n + "_trt2"), r.st.mean_trt, 1e-8);
    EXPECT_NEAR(summary(n + "_ctl2"), r.st.mean_ctl, 1e-8);
    // The statistics hold variances while the reference holds standard deviations, hence the root.
    EXPECT_NEAR(summary(n + "_trt3"), std::sqrt(r.st.var_trt), 1e-8);
    EXPECT_NEAR(summary(n + "_ctl3"), std::sqrt(r.st.var_ctl), 1e-8);
    // psr lists the control minimum and maximum first, then the treated pair, so the treated
    // values start at index 2.
    EXPECT_NEAR(summary(n + "_trt4"), r.psr[2], 1e-8);
    EXPECT_NEAR(summary(n + "_trt5"), r.psr[3], 1e-8);
    EXPECT_NEAR(summary(n + "_ctl4"), r.psr[0], 1e-8);
    EXPECT_NEAR(summary(n + "_ctl5"), r.psr[1], 1e-8);
    EXPECT_NEAR(summary(n + "_mdiff"), r.st.mean_trt - r.st.mean_ctl, 1e-8);
  }
}

// With a MATCH statement the records come sorted by score, unlike the runs above, so the
// observation number at each position is compared with the reference order.
TEST(Scores, LalondeTiesInTheScoreSortFollowObservationOrder) {
  const ModelRun run = run_lalonde("", " match distance=lps;");
  ASSERT_EQ(1u, run.groups.size()) << run.messages;
  const GroupResult &g = run.groups[0];
  const std::vector<int32_t> order = analysis_test::reference_psorder();
  ASSERT_EQ(order.size(), g.vout.size());
  EXPECT_EQ(41, static_cast<int>(summary("ties")));  // the data have equal scores to break
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], slot(g.vout[i], qrn_vout_obs)) << "position " << i;
  }
  // The split keeps that order, numbering the treated by position.
  ASSERT_EQ(185u, g.trt.size());
  // The split keeps units outside the region too: 185 + 429 is the whole group of 614.
  ASSERT_EQ(429u, g.cntl.size());
  for (size_t i = 1; i < g.trt.size(); ++i) EXPECT_LE(slot(g.trt[i - 1], qrn_trt_ps), slot(g.trt[i], qrn_trt_ps));
  // The index counts from 0 and is stored as a double like the rest of the record.
  for (size_t i = 0; i < g.trt.size(); ++i) EXPECT_EQ(static_cast<double>(i), slot(g.trt[i], qrn_trt_index));
  for (size_t i = 1; i < g.cntl.size(); ++i) EXPECT_LE(slot(g.cntl[i - 1], qrn_cntl_ps), slot(g.cntl[i], qrn_cntl_ps));
}

}  // namespace

namespace {

// Looks at the top level of the tree only and gives the first node of that name, or null when
// there is none. The pointer leads into the tree, so the run that owns the output must still be
// alive when it is used.
const nlohmann::json *find_node(const nlohmann::json &tree, const std::string &name) {
  for (const auto &node : tree) {
    if (node.value("name", "") == name) return &node;
  }
  return nullptr;
}

TEST(ScoreTables, DataInfoAndPsInfoOfLalonde) {
  const ModelRun run = run_lalonde("", " match distance=lps; output out=work.o;");
  ASSERT_EQ(1u, run.groups.size()) << run.messages;
  const nlohmann::json *info = find_node(*run.output, "DataInfo");
  ASSERT_NE(nullptr, info) << run.output->dump(1);
  std::vector<std::string> labels;
  for (const auto &row : (*info)["rows"]) labels.push_back(row["label"]);
  const std::vector<std::string> expected = {"Input Data Set",
                                             "Output Data Set",
                                             "Treatment Variable",
                                             "Treated Group",
                                             "All Obs (Treated)",
                                             "All Obs (Control)",
                                             "Support Region",
                                             "Lower PS Support",
                                             "Upper PS Support",
                                             "Support Region Obs (Treated)",
                                             "Support Region Obs (Control)"};
  // The labels fix the order of the rows, which the checks by row number below rely on.
  EXPECT_EQ(expected, labels);
  const auto &rows = (*info)["rows"];
  EXPECT_EQ("STUDY.LALONDE", rows[0]["value"]);
  EXPECT_EQ("treat", rows[2]["value"]);
  EXPECT_EQ("1", rows[3]["value"]);
  EXPECT_EQ(185.0, rows[4]["value"].get<double>());
  EXPECT_EQ(429.0, rows[5]["value"].get<double>());
  EXPECT_EQ("Extended Treated PS Range", rows[6]["value"]);
  EXPECT_NEAR(0.017948108342276697, rows[7]["value"].get<double>(), 1e-8);
  EXPECT_NEAR(0.89052980797783232, rows[8]["value"].get<double>(), 1e-8);
  EXPECT_EQ(185.0, rows[9]["value"].get<double>());
  EXPECT_EQ(401.0, rows[10]["value"].get<double>());

  const nlohmann::json *ps = find_node(*run.output, "PSInfo");
  ASSERT_NE(nullptr, ps) << run.output->dump(1);
  std::vector<std::string> columns;
  for (const auto &c : (*ps)["columns"]) columns.push_back(c["name"]);
  // Cells are found by column name, so these checks do not depend on the order of the columns.
  const auto col = [&](const std::string &name) {
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  };
  // All, Region, then Matched and Weighted Matched, which matching fills.
  ASSERT_EQ(4u, (*ps)["rows"].size());
  EXPECT_EQ("Matched", (*ps)["rows"][2][col("Obs")]);
  EXPECT_EQ("Weighted Matched", (*ps)["rows"][3][col("Obs")]);
  const char *prefix[] = {"all", "reg"};
  for (int r = 0; r < 2; ++r) {
    const auto &row = (*ps)["rows"][r];
    const std::string p = prefix[r];
    SCOPED_TRACE(p);
    EXPECT_EQ(r == 0 ? "All" : "Region", row[col("Obs")]);
    EXPECT_EQ(summary(p + "_trt1"), row[col("TreatedFreq")].get<double>());
    EXPECT_EQ(summary(p + "_ctl1"), row[col("ControlFreq")].get<double>());
    const char *names[] = {"Mean", "StdDev", "Min", "Max"};
    // Reference entry 1 is the frequency, so the statistics start at 2: k = 0 compares all_trt2
    // with TreatedMean, and k = 3 compares all_trt5 with TreatedMax.
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(summary(p + "_trt" + std::to_string(k + 2)),
                  row[col(std::string("Treated") + names[k])].get<double>(), 1e-8);
      EXPECT_NEAR(summary(p + "_ctl" + std::to_string(k + 2)),
                  row[col(std::string("Control") + names[k])].get<double>(), 1e-8);
    }
    EXPECT_NEAR(summary(p + "_mdiff"), row[col("MeanDiff")].get<double>(), 1e-8);
  }
  // An unweighted sample has no weight sum; its cell holds the text _ in place of a number.
  EXPECT_EQ("_", (*ps)["rows"][0][col("TreatedWeight")]);
}

TEST(ScoreTables, PsInfoRowsFollowTheWeightKind) {
  struct Case {
    const char *rest;
    std::vector<std::string> rows;
  };
  const Case cases[] = {{" psweight weight=atewgt;", {"All", "Region", "Weighted"}},
                        {" match distance=lps;", {"All", "Region", "Matched", "Weighted Matched"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rest);
    const ModelRun run = run_lalonde(" region=allobs", c.rest);
    const nlohmann::json *ps = find_node(*run.output, "PSInfo");
    ASSERT_NE(nullptr, ps) << run.messages;
    std::vector<std::string> rows;
    for (const auto &row : (*ps)["rows"]) rows.push_back(row[0]);
    EXPECT_EQ(c.rows, rows);
    // Only the ATE case has three rows; the matching case has no Weighted row to check.
    if (c.rows.size() != 3) continue;
    // The weighted row: FREQ totals, weight sums and the weighted mean of the score.
    const auto &w = (*ps)["rows"][2];
    // The cells are read by position here: the treated group's start at 1 and the control group's
    // at 7.
    EXPECT_EQ(185.0, w[1].get<double>());
    EXPECT_NEAR(553.63428755956443, w[2].get<double>(), 1e-4);
    // With ATE weights w p is 1 for each treated unit, so the numerator is just their count: 185 /
    // 553.634 = 0.334.
    EXPECT_NEAR(185.0 / 553.63428755956443, w[3].get<double>(), 1e-7);  // sum of w p over sum of w
    EXPECT_EQ(429.0, w[7].get<double>());
    EXPECT_NEAR(615.99886687280514, w[8].get<double>(), 1e-4);
  }
}

}  // namespace

namespace {

// Splits at each comma and knows no quoting. An empty last field is dropped, an empty line gives
// an empty row, and a file that does not open gives no rows, which the caller's row count then
// catches.
std::vector<std::vector<std::string>> read_csv(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::stringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

TEST(ScoreOutput, TheOutputDataSetCarriesScoresAndWeights) {
  struct Case {
    const char *output;
    const char *weight;
    // The place in the vout record of the weight that the option should write.
    int slot;
  };
  const Case cases[] = {{"atewgt=w", "w", qrn_vout_atewgt},
                        {"atewgt(stabilize=yes)=w", "w", qrn_vout_atestab},
                        {"attwgt=w", "w", qrn_vout_attwgt}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    // The host is made here and not in run_lalonde, because the output file is read from its work
    // directory after the run.
    AnalysisHost host;
    const ModelRun run =
        run_model(host, lalonde(" region=allobs", std::string(" output out=work.o ps=p lps=l ") + c.output + ";"),
                  {analysis_test::lalonde_units()});
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    const auto rows = read_csv(host.work + "/o.csv");
    // The header and 614 observations.
    ASSERT_EQ(615u, rows.size());
    const auto &head = rows[0];
    const auto col = [&](const std::string &n) {
      return static_cast<size_t>(std::find(head.begin(), head.end(), n) - head.begin());
    };
    // col gives head.size() for a missing name, so these three checks must come before any cell is
    // read by it.
    ASSERT_LT(col("p"), head.size());
    ASSERT_LT(col("l"), head.size());
    ASSERT_LT(col(c.weight), head.size());
    EXPECT_EQ("id", head[0]);  // the input variables come first
    const auto &vout = run.groups[0].vout;
    for (size_t i = 1; i < rows.size(); ++i) {
      // Row 0 is the header, so file row i belongs to record i - 1; without a MATCH statement the
      // records are still in input order.
      const auto &rec = vout[i - 1];
      // The file holds decimal text, so the values are compared within a tolerance and not bit for
      // bit.
      expect_rel(rec[qrn_vout_ps], std::stod(rows[i][col("p")]), 1e-9, "PS");
      expect_rel(rec[qrn_vout_lps], std::stod(rows[i][col("l")]), 1e-9, "LPS");
      expect_rel(rec[c.slot], std::stod(rows[i][col(c.weight)]), 1e-9, "weight");
    }
  }
}

}  // namespace

}  // namespace scores_test
