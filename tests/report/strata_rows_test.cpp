// The rows of every per-stratum graph on a fixture of two strata, against values worked out by
// hand: stratum 1 holds a1 (treated) and b2, stratum 2 holds a2, a4 (treated), b3, b4 and b5;
// a3 and b1 lie outside the region and in no stratum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/report/plot_fixture.h"

namespace strata_rows_test {

namespace {

using nlohmann::json;
using plot_test::dyn;
using plot_test::graphs;
using plot_test::rows;

const char kData[] =
    "id,treat,p,x,c\na1,1,0.3,5,1\na2,1,0.5,7,0\na3,1,0.9,2,1\nb1,0,0.1,1,0\n"
    "b2,0,0.35,4,1\nb3,0,0.6,6,0\nb4,0,0.7,3,0\nb5,0,0.45,8,1\na4,1,0.65,9,0\n";
const char kTrt[] = "Treated (treat = 1)";
const char kCtl[] = "Control (treat = 0)";

zuv::test::ZuvRun run(const std::string &assess) {
  const std::string program =
      "libname study 'data';\n"
      "proc quarnel data=study.d region=cs(extend=0);\n"
      "  class treat c;\n"
      "  psdata treatvar=treat(treated='1') ps=p;\n"
      "  strata nstrata=2;\n  " +
      assess + "\nrun;\n";
  return zuv::test::run_zuv(program, {}, {{"data/d.csv", kData}});
}

// A row against its expected cells; "." is missing, "T"/"C" the treatment labels.
void expect_row(const json &want, const json &got, const std::string &where) {
  ASSERT_EQ(want.size(), got.size()) << where;
  for (size_t k = 0; k < want.size(); ++k) {
    if (want[k] == "T" || want[k] == "C") {
      EXPECT_EQ(want[k] == "T" ? kTrt : kCtl, got[k]) << where << " cell " << k;
    } else if (want[k].is_number()) {
      EXPECT_NEAR(want[k].get<double>(), got[k].get<double>(), 1e-12) << where << " cell " << k;
    } else {
      EXPECT_EQ(want[k], got[k]) << where << " cell " << k;
    }
  }
}

void expect_rows(const json &want, const json &graph) {
  const json &got = rows(graph);
  ASSERT_EQ(want.size(), got.size()) << graph["name"];
  for (size_t i = 0; i < want.size(); ++i)
    expect_row(want[i], got[i], graph["name"].get<std::string>() + " row " + std::to_string(i));
}

// Box and cloud: one row per unit in a stratum, at its stratum; the axis spans the units in
// strata (3 to 9, widened by a tenth of the span), not the whole group's 1 to 9.
TEST(StrataRows, BoxAndCloudOfTheUnitsInStrata) {
  const auto r = run("assess var=(x) / plots=(box(display=(x)) cloud(display=(x)));");
  const auto box = graphs(r, "StrataBoxPlot"), cloud = graphs(r, "StrataCloudPlot");
  ASSERT_EQ(1u, box.size()) << r.log;
  ASSERT_EQ(1u, cloud.size());
  for (const auto &g : {box[0], cloud[0]}) {
    EXPECT_NEAR(2.4, dyn(g)["_XMin"].get<double>(), 1e-12);
    EXPECT_NEAR(9.6, dyn(g)["_XMax"].get<double>(), 1e-12);
  }
  expect_rows(json::parse(R"([[1.15, "T", 5, 1, 1], [2.15, "T", 7, 1, 1], [0.85, "C", 4, 1, 1],
    [1.85, "C", 6, 1, 1], [1.85, "C", 3, 1, 1], [1.85, "C", 8, 1, 1], [2.15, "T", 9, 1, 1]])"),
              box[0]);
  expect_rows(json::parse(R"([[1, 5, "."], [2, 7, "."], [1, ".", 4], [2, ".", 6], [2, ".", 3], [2, ".", 8],
    [2, 9, "."]])"),
              cloud[0]);
}

// The CDF curves of each stratum by name, stepping at each value; the curve ends stay at the
// group's widened limits (0.92 and 9.08) while the axis spans the units in strata.
TEST(StrataRows, CdfCurvesOfEachStratum) {
  const auto r = run("assess var=(x) / plots=cdf(display=(x));");
  const auto cdf = graphs(r, "StrataCDFPlot");
  ASSERT_EQ(1u, cdf.size()) << r.log;
  EXPECT_NEAR(2.4, dyn(cdf[0])["_XMin"].get<double>(), 1e-12);
  EXPECT_NEAR(9.6, dyn(cdf[0])["_XMax"].get<double>(), 1e-12);
  const json curves = json::parse(R"([
    ["Stratum 1", "T", 0.92, 0, ".", ".", ".", "."], ["Stratum 1", "T", 5, 100, ".", ".", ".", "."],
    ["Stratum 1", "T", 9.08, 100, ".", ".", ".", "."],
    ["Stratum 2", "T", 0.92, 0, ".", ".", ".", "."], ["Stratum 2", "T", 7, 50, ".", ".", ".", "."],
    ["Stratum 2", "T", 9, 100, ".", ".", ".", "."], ["Stratum 2", "T", 9.08, 100, ".", ".", ".", "."],
    ["Stratum 2", "T", ".", ".", ".", ".", ".", "."],
    ["Stratum 1", "C", 0.92, 0, ".", ".", ".", "."], ["Stratum 1", "C", 4, 100, ".", ".", ".", "."],
    ["Stratum 1", "C", 9.08, 100, ".", ".", ".", "."],
    ["Stratum 2", "C", 0.92, 0, ".", ".", ".", "."], ["Stratum 2", "C", 3, 33.333333333333336, ".", ".", ".", "."],
    ["Stratum 2", "C", 6, 66.66666666666667, ".", ".", ".", "."], ["Stratum 2", "C", 8, 100, ".", ".", ".", "."],
    ["Stratum 2", "C", 9.08, 100, ".", ".", ".", "."], ["Stratum 2", "C", ".", ".", ".", ".", ".", "."]])");
  const json &got = rows(cdf[0]);
  ASSERT_LT(curves.size(), got.size());
  for (size_t i = 0; i < curves.size(); ++i) expect_row(curves[i], got[i], "curve row " + std::to_string(i));
  // Every band row names a stratum that was formed.
  for (size_t i = curves.size(); i < got.size(); ++i) {
    EXPECT_TRUE(got[i][0] == "Stratum 1" || got[i][0] == "Stratum 2") << i << " " << got[i][0];
  }
}

// The dot plot shows the values of the StrataStdDiff table, stratum by stratum, for the score,
// the covariate and the CLASS indicator, then the all-missing closing row.
TEST(StrataRows, DotPlotShowsTheTableValues) {
  const auto r = run("assess ps var=(x c) / plots=stddiff;");
  const auto plot = graphs(r, "StrataStdDiffPlot");
  ASSERT_EQ(1u, plot.size()) << r.log;
  EXPECT_EQ("'Prop Score''x''c = 0'", dyn(plot[0])["_YTicks"]);
  EXPECT_EQ(3, dyn(plot[0])["_YEnd"].get<double>());
  json tables = json::array();
  const auto walk = [&](const json &nodes, auto &self) -> void {
    for (const auto &n : nodes) {
      if (n.value("kind", "") == "table" && n.value("name", "") == "StrataStdDiff") tables.push_back(n);
      if (n.contains("children")) self(n["children"], self);
    }
  };
  walk(r.record["steps"][0]["output"], walk);
  ASSERT_EQ(1u, tables.size());
  const json &trows = tables[0]["rows"];
  ASSERT_EQ(6u, trows.size());
  const json &got = rows(plot[0]);
  ASSERT_EQ(7u, got.size());
  double top = 0;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<double>(i / 2 + 1), got[i][0].get<double>()) << i;
    EXPECT_NEAR(trows[i][3].get<double>(), got[i][1].get<double>(), 1e-12) << i;
    EXPECT_EQ(".", got[i][2]) << i;
    EXPECT_EQ(static_cast<double>(i % 2 + 1), got[i][3].get<double>()) << i;
    top = std::max(top, std::fabs(got[i][1].get<double>()));
  }
  // The indicator's difference in stratum 2 is 1 - 2/3 over its spread; stratum 1 has none.
  EXPECT_EQ(0.0, got[4][1].get<double>());
  EXPECT_GT(got[5][1].get<double>(), 0.0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(".", got[6][k]);
  // The axis limit: max(0.5, ceil(2.4 |d|max) / 2) over the strata.
  EXPECT_EQ(std::max(0.5, std::ceil(2.4 * top) / 2), dyn(plot[0])["_XMax"].get<double>());
  EXPECT_EQ(-dyn(plot[0])["_XMax"].get<double>(), dyn(plot[0])["_XMin"].get<double>());
}

// Bars of the CLASS covariate per stratum: level '0' is the first level. Stratum 1: treated
// a1 and control b2 both have c = 1; stratum 2: treated a2, a4 have 0, controls b3, b4 have 0
// and b5 has 1. As frequencies the heights are the stratum counts times the shares.
TEST(StrataRows, BarsOfEachStratumAsSharesAndCounts) {
  struct Case {
    const char *option;
    double xmax;
    const char *rows;
  } cases[] = {
      {"", 1.09,
       R"([[0.85, 0, ".", ".", "0", 2], [0.85, 1, ".", ".", "1", 1], [".", ".", 1.15, 0, "0", 2],
           [".", ".", 1.15, 1, "1", 1], [1.85, 0.6666666666666666, ".", ".", "0", 2],
           [1.85, 0.33333333333333337, ".", ".", "1", 1], [".", ".", 2.15, 1, "0", 2], [".", ".", 2.15, 0, "1", 1]])"},
      {"(type=freq)", 3.5999999999999996,
       R"([[0.85, 0, ".", ".", "0", 2], [0.85, 1, ".", ".", "1", 1], [".", ".", 1.15, 0, "0", 2],
           [".", ".", 1.15, 1, "1", 1], [1.85, 2, ".", ".", "0", 2], [1.85, 1.0000000000000002, ".", ".", "1", 1],
           [".", ".", 2.15, 2, "0", 2], [".", ".", 2.15, 0, "1", 1]])"},
  };
  for (const Case &c : cases) {
    const auto r = run(std::string("assess var=(c) / plots=bar") + c.option + ";");
    const auto bar = graphs(r, "StrataBarChart");
    ASSERT_EQ(1u, bar.size()) << c.option << "\n" << r.log;
    EXPECT_EQ("'1''2'", dyn(bar[0])["_YTicks"]);
    EXPECT_EQ(2, dyn(bar[0])["_YEnd"].get<double>());
    EXPECT_NEAR(c.xmax, dyn(bar[0])["_XMax"].get<double>(), 1e-12) << c.option;
    expect_rows(json::parse(c.rows), bar[0]);
  }
}

}  // namespace

}  // namespace strata_rows_test
