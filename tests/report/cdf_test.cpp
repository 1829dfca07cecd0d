// Cumulative distribution plots: curve and band rows of a small sorted fixture with ties, the
// FREQ-weighted curves, the panels, and a sort that fails on the second variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/hostsort.h"
#include "report/plotsort.h"
#include "tests/report/plot_fixture.h"
#include "tests/report/step_run.h"

namespace {

using nlohmann::json;
using plot_test::dyn;
using plot_test::graphs_in;
using plot_test::rows;

// Treated x: 5, 7, 5 (a tie); control x: 1, 4, 3, 4 (a tie). No value is shared across groups.
const char kTies[] =
    "id,treat,p,x,f\na1,1,0.3,5,1\na2,1,0.5,7,2\na3,1,0.6,5,1\nb1,0,0.2,1,1\nb2,0,0.35,4,1\n"
    "b3,0,0.45,3,1\nb4,0,0.55,4,1\n";
const char kModel[] = "region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p; ";

double num(const json &v) { return v.is_number() ? v.get<double>() : NAN; }

// The curve rows of one sample group and treatment: (lo, 0), a row per unit, (hi, 100), end.
std::vector<std::pair<double, double>> curve(const json &graph, const std::string &obs, const std::string &treat) {
  std::vector<std::pair<double, double>> out;
  for (const auto &r : rows(graph)) {
    if (r[0] == obs && r[1] == treat && r[4] == "." && r[3] != ".") out.emplace_back(num(r[2]), num(r[3]));
  }
  return out;
}

TEST(CdfPlot, CurvesStepThroughTiesAndTheBandFollowsTheLeader) {
  const auto r =
      plot_test::run_step(kTies, std::string(kModel) + "assess var=(x) / weight=none plots=cdf(display=(x));");
  const auto cdf = graphs_in(r.tree, "CDFPlot");
  ASSERT_EQ(1u, cdf.size()) << r.messages;
  const json &d = dyn(cdf[0]);
  const double lo = d["_XMin"], hi = d["_XMax"];
  const double third = 100.0 / 3;
  using curve_t = std::vector<std::pair<double, double>>;
  // Tied values give two rows at one x: a vertical step.
  EXPECT_EQ((curve_t{{lo, 0}, {5, third}, {5, 2 * third}, {7, 100}, {hi, 100}}),
            curve(cdf[0], "All Obs", "Treated (treat = 1)"));
  EXPECT_EQ((curve_t{{lo, 0}, {1, 25}, {3, 50}, {4, 75}, {4, 100}, {hi, 100}}),
            curve(cdf[0], "All Obs", "Control (treat = 0)"));

  // The band by hand: the units in order of x, each sent before and after it counts.
  struct unit_t {
    double x;
    bool treated;
  };
  const std::vector<unit_t> sorted = {{1, false}, {3, false}, {4, false}, {4, false}, {5, true}, {5, true}, {7, true}};
  std::vector<std::vector<double>> expected;
  double t = 0, c = 0;
  std::vector<double> band = {NAN, NAN, NAN, NAN};
  for (const unit_t &u : sorted) {
    expected.push_back({u.x, band[0], band[1], band[2], band[3]});
    (u.treated ? t : c) += u.treated ? third : 25;
    band = t > c ? std::vector<double>{c, t, c, c} : std::vector<double>{t, t, t, c};
    expected.push_back({u.x, band[0], band[1], band[2], band[3]});
  }
  std::vector<std::vector<double>> got;
  bool in_band = false;
  for (const auto &row : rows(cdf[0])) {
    if (row[0] != "All Obs") continue;
    const bool curve_row = row[3] != ".";
    if (!curve_row && row[2] != ".") in_band = true;
    if (in_band && row[2] == ".") break;
    if (in_band) got.push_back({num(row[2]), num(row[4]), num(row[5]), num(row[6]), num(row[7])});
  }
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    for (int k = 0; k < 5; ++k) {
      if (std::isnan(expected[i][k])) {
        EXPECT_TRUE(std::isnan(got[i][k])) << i << "," << k;
      } else {
        EXPECT_NEAR(expected[i][k], got[i][k], 1e-9) << i << "," << k;
      }
    }
  }
}

// The weighted curves count each unit's weight times its FREQ and reach 100 at the last unit.
TEST(CdfPlot, WeightedCurvesIncludeFreq) {
  const auto r = plot_test::run_step(
      kTies, std::string(kModel) + "freq f; assess var=(x) / weight=atewgt plots=cdf(display=(x));");
  const auto cdf = graphs_in(r.tree, "CDFPlot");
  ASSERT_EQ(1u, cdf.size()) << r.messages;
  const auto treated = curve(cdf[0], "Weighted Obs", "Treated (treat = 1)");
  ASSERT_EQ(5u, treated.size());
  // ATE weights 1/p: a1 1/0.3, a3 1/0.6, a2 1/0.5 with FREQ 2.
  const double total = 1 / 0.3 + 1 / 0.6 + 2 / 0.5;
  EXPECT_NEAR(100 / 0.3 / total, treated[1].second, 1e-9);
  EXPECT_NEAR(100 * (1 / 0.3 + 1 / 0.6) / total, treated[2].second, 1e-9);
  EXPECT_NEAR(100, treated[3].second, 1e-9);
  EXPECT_EQ(7, treated[3].first);
}

// Four sample groups in panels of three give two renders, the second named by its panel.
TEST(CdfPlot, PanelsOfThreeGroups) {
  const auto r = plot_test::run_step(kTies,
                                     "; class treat; psdata treatvar=treat(treated='1') ps=p; "
                                     "match method=greedy(k=1) caliper=.; assess ps / plots=cdf;");
  const auto cdf = graphs_in(r.tree, "CDFPlot");
  ASSERT_EQ(2u, cdf.size()) << r.messages;
  for (int panel = 1; panel <= 2; ++panel) {
    const json &g = cdf[panel - 1];
    EXPECT_EQ(panel, g["dynamic"]["_PanelNum"]);
    EXPECT_EQ("Prop Score Panel " + std::to_string(panel), g["description"]);
    EXPECT_EQ(3, dyn(g)["_NRow"].get<double>());
    EXPECT_EQ(1, dyn(g)["_NCol"].get<double>());
  }
  // Both panels render the same data: all four groups' curves.
  std::vector<std::string> groups;
  for (const auto &row : rows(cdf[0])) {
    if (std::find(groups.begin(), groups.end(), row[0]) == groups.end()) groups.push_back(row[0]);
  }
  EXPECT_EQ((std::vector<std::string>{"All Obs", "Region Obs", "Matched Obs", "Weighted Matched Obs"}), groups);
  EXPECT_EQ(rows(cdf[0]), rows(cdf[1]));
}

// Strata are formed from the units sorted by score, and the split that writes the treated and
// control files reads them so: a curve takes tied values in score order, the band in the data's
// order.
// Treated x: 5 (p .6, FREQ 1), 5 (p .3, FREQ 2), 7; control x: 1, 4 (p .55, FREQ 1), 4 (p .35,
// FREQ 3), 5 (p .62).
TEST(CdfPlot, TiesFollowTheScoreInTheCurvesAndTheDataInTheBand) {
  const char data[] =
      "id,treat,p,x,f\na1,1,0.6,5,1\na2,1,0.3,5,2\na3,1,0.5,7,1\nb1,0,0.45,1,1\nb2,0,0.55,4,1\n"
      "b3,0,0.35,4,3\nb4,0,0.62,5,1\n";
  const auto r = plot_test::run_step(data,
                                     "; class treat; freq f; psdata treatvar=treat(treated='1') ps=p; "
                                     "strata nstrata=2; assess var=(x) / plots=cdf(display=(x));");
  const auto cdf = graphs_in(r.tree, "CDFPlot");
  ASSERT_FALSE(cdf.empty()) << r.messages;
  const json &d = dyn(cdf[0]);
  const double lo = d["_XMin"], hi = d["_XMax"];
  using curve_t = std::vector<std::pair<double, double>>;
  EXPECT_EQ((curve_t{{lo, 0}, {5, 50}, {5, 75}, {7, 100}, {hi, 100}}), curve(cdf[0], "All Obs", "Treated (treat = 1)"));
  const curve_t control = curve(cdf[0], "All Obs", "Control (treat = 0)");
  ASSERT_EQ(6u, control.size());
  EXPECT_EQ(4, control[2].first);
  EXPECT_NEAR(400.0 / 6, control[2].second, 1e-9);
  EXPECT_NEAR(500.0 / 6, control[3].second, 1e-9);

  // The band: a1, a2 and b4 tie at 5 and come in the data's order.
  const std::vector<std::pair<double, double>> units = {{1, -100.0 / 6}, {4, -100.0 / 6}, {4, -300.0 / 6}, {5, 25},
                                                        {5, 50},         {5, -100.0 / 6}, {7, 25}};
  std::vector<double> treated_lead;  // TMax - CMax after each unit
  double t = 0, c = 0;
  for (const auto &[x, share] : units) (share > 0 ? t : c) += std::fabs(share), treated_lead.push_back(t - c);
  std::vector<double> got;
  bool in_band = false;
  int row_in_band = 0;
  for (const auto &row : rows(cdf[0])) {
    if (row[0] != "All Obs") continue;
    if (row[3] == "." && row[2] != ".") in_band = true;
    if (in_band && row[2] == ".") break;
    if (in_band && row_in_band++ % 2 == 1) got.push_back(num(row[5]) - num(row[7]));
  }
  ASSERT_EQ(treated_lead.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(treated_lead[i], got[i], 1e-9) << i;
}

int sorts = 0;
int32_t fail_second_sort(zsortreq *request) {
  // Each variable sorts its units once: the second sort is the second variable's.
  if (++sorts == 2) {
    request->status = -8;
    return -8;
  }
  return zhostrun(request);
}

TEST(CdfPlot, AFailedSortEndsTheGroupAfterTheGraphsDrawn) {
  sorts = 0;
  qrn_plot_sorter = fail_second_sort;
  const auto r = plot_test::run_step(
      kTies, std::string(kModel) + "assess ps var=(x) / plots=(cdf cloud); output out=work.o ps=ps;");
  qrn_plot_sorter = nullptr;
  EXPECT_EQ(112, r.status);
  const auto cdf = graphs_in(r.tree, "CDFPlot");
  ASSERT_EQ(1u, cdf.size()) << r.messages;
  EXPECT_EQ("Prop Score", cdf[0]["description"]);
  EXPECT_TRUE(graphs_in(r.tree, "CloudPlot").empty());
  EXPECT_NE(std::string::npos, r.messages.find("dswritten")) << r.messages;
}

}  // namespace
