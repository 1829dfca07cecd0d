// The sample groups of the distribution plots, and the rows of the box, cloud and weight
// cloud plots of the 3-treated, 4-control fixture, against values worked out by hand.
#include <gtest/gtest.h>

#include <utility>

#include "tests/report/plot_fixture.h"

namespace box_cloud_test {

namespace {

using nlohmann::json;
using plot_test::dyn;
using plot_test::graphs;
using plot_test::rows;
using plot_test::run;

const char kTrt[] = "Treated (treat = 1)";
const char kCtl[] = "Control (treat = 0)";

// Which sample groups the box plot shows for each weight, matching and strata setting.
TEST(PlotGroups, FollowWeightMatchingAndStrata) {
  struct Case {
    const char *statements;
    const char *ticks;
  } cases[] = {
      {"assess ps / weight=none plots=box;", "'All''Region'"},
      {"assess ps / weight=none plots(nodetails)=box;", "'All''Region'"},
      {"assess ps / weight=atewgt plots=box;", "'All''Region''Weighted'"},
      {"assess ps / weight=atewgt plots(nodetails)=box;", "'All''Weighted'"},
      {"match method=greedy(k=1); assess ps / plots=box;", "'All''Region''Matched''Weighted Matched'"},
      {"match method=greedy(k=1); assess ps / plots(nodetails)=box;", "'All''Weighted Matched'"},
      {"match method=greedy(k=1); assess ps / weight=none plots=box;", "'All''Region''Matched'"},
      {"match method=greedy(k=1); assess ps / weight=none plots(nodetails)=box;", "'All''Matched'"},
      {"strata nstrata=2; assess ps / plots=box;", "'All''Region'"},
      {"strata nstrata=2; assess ps / plots(nodetails)=box;", "'All''Region'"},
  };
  for (const Case &c : cases) {
    const auto r = run(c.statements);
    const auto box = graphs(r, "BoxPlot");
    ASSERT_EQ(1u, box.size()) << c.statements << "\n" << r.log;
    EXPECT_EQ(c.ticks, dyn(box[0])["_YTicks"]) << c.statements;
    int groups = 0;
    for (const char *at = c.ticks; *at != 0; ++at) groups += *at == '\'' ? 1 : 0;
    EXPECT_EQ(groups / 2, dyn(box[0])["_YEnd"].get<double>()) << c.statements;
    EXPECT_EQ(groups / 2 + 0.9, dyn(box[0])["_YMax"].get<double>()) << c.statements;
  }
}

// All, Region and Weighted boxes of x: the region drops a3 and b1, and the Weighted boxes
// carry the ATE weights 1/p and 1/(1 - p).
TEST(BoxPlot, RowsAreTheUnitsOfEachSampleGroup) {
  const auto r = run("assess var=(x) / weight=atewgt plots=box(display=(x));");
  const auto box = graphs(r, "BoxPlot");
  ASSERT_EQ(1u, box.size()) << r.log;
  EXPECT_EQ("x", box[0]["description"]);
  EXPECT_EQ("Distribution of x", dyn(box[0])["_ETitle"]);
  const json expected = json::parse(R"([
    [1.15, "T", 5, 1, 1], [1.15, "T", 7, 1, 1], [1.15, "T", 2, 1, 1],
    [0.85, "C", 1, 1, 1], [0.85, "C", 4, 1, 1], [0.85, "C", 6, 1, 1], [0.85, "C", 3, 1, 1],
    [2.15, "T", 5, 1, 1], [2.15, "T", 7, 1, 1],
    [1.85, "C", 4, 1, 1], [1.85, "C", 6, 1, 1], [1.85, "C", 3, 1, 1],
    [3.15, "T", 5, 1, 3.3333333333333335], [3.15, "T", 7, 1, 2],
    [2.85, "C", 4, 1, 1.5384615384615385], [2.85, "C", 6, 1, 2.5], [2.85, "C", 3, 1, 3.3333333333333335]])");
  const json &got = rows(box[0]);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_DOUBLE_EQ(expected[i][0].get<double>(), got[i][0].get<double>()) << i;
    EXPECT_EQ(expected[i][1] == "T" ? kTrt : kCtl, got[i][1]) << i;
    for (int k = 2; k < 5; ++k) EXPECT_NEAR(expected[i][k].get<double>(), got[i][k].get<double>(), 1e-12) << i;
  }
}

// The status of a unit picks the column of its value: outside the region YVal1, inside YVal2.
TEST(CloudPlot, StatusPicksTheValueColumn) {
  const auto r = run("assess ps / weight=none plots=cloud;");
  const auto cloud = graphs(r, "CloudPlot");
  ASSERT_EQ(1u, cloud.size()) << r.log;
  EXPECT_EQ(0, dyn(cloud[0])["_Match"]);
  EXPECT_EQ("'Control''Treated'", dyn(cloud[0])["_YTicks"]);
  const json expected = json::parse(R"([
    [4, ".", 0.3, ".", "T"], [4, ".", 0.5, ".", "T"], [4, 0.9, ".", ".", "T"],
    [2, 0.1, ".", ".", "C"], [2, ".", 0.35, ".", "C"], [2, ".", 0.6, ".", "C"], [2, ".", 0.7, ".", "C"]])");
  const json &got = rows(cloud[0]);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(expected[i][k], got[i][k]) << i << "," << k;
    EXPECT_EQ(expected[i][4] == "T" ? kTrt : kCtl, got[i][4]) << i;
  }
}

// Reference levels of the three weight forms; with p = 3/7 treated, 10/p = 23.33 and
// 10/(1 - p) = 17.5 for ATE weights, 10p/(1 - p) = 7.5 over the controls for ATT weights, and
// 10 over both for stabilized ones. The value axis reaches the highest line.
TEST(WgtCloudPlot, ReferenceLinesOfEachWeightForm) {
  struct Case {
    const char *weight;
    std::vector<std::pair<const char *, double>> refs;
    double xmax, first_treated;
  } cases[] = {
      {"atewgt", {{"_TrtWgtRef", 70.0 / 3}, {"_CntlWgtRef", 17.5}}, 70.0 / 3, 1 / 0.3},
      {"attwgt", {{"_CntlWgtRef", 7.5}}, 7.5, 1},
      {"atewgt(stabilize=yes)", {{"_WgtRef", 10}}, 10, (3.0 / 7) / 0.3},
  };
  for (const Case &c : cases) {
    const auto r = run(std::string("assess ps / weight=") + c.weight + " plots=wgtcloud;");
    const auto cloud = graphs(r, "WgtCloudPlot");
    ASSERT_EQ(1u, cloud.size()) << c.weight << "\n" << r.log;
    const json &d = dyn(cloud[0]);
    for (const char *ref : {"_TrtWgtRef", "_CntlWgtRef", "_WgtRef"}) {
      bool sent = false;
      for (const auto &[name, value] : c.refs) {
        if (std::string(name) != ref) continue;
        sent = true;
        EXPECT_NEAR(value, d[ref].get<double>(), 1e-12) << c.weight << " " << ref;
      }
      if (!sent) {
        EXPECT_FALSE(d.contains(ref)) << c.weight << " " << ref;
      }
    }
    EXPECT_NEAR(c.xmax, d["_XMax"].get<double>(), 1e-12) << c.weight;
    EXPECT_EQ(0.0, d["_XMin"].get<double>());
    EXPECT_EQ("Distribution of Weights", cloud[0]["description"]);
    const json &got = rows(cloud[0]);
    ASSERT_EQ(7u, got.size()) << c.weight;
    EXPECT_EQ(4, got[0][0]);
    EXPECT_NEAR(c.first_treated, got[0][2].get<double>(), 1e-12) << c.weight;
    // a3 lies outside the region: its weight goes to YVal1.
    EXPECT_EQ(".", got[2][2]);
    EXPECT_NE(".", got[2][1]);
  }
}

}  // namespace

}  // namespace box_cloud_test
