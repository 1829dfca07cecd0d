// The standardized-difference plot of the 3-treated, 4-control fixture: positions, the CLASS
// markers from the proportions, the column of the weighted difference, the closing row, and
// no render without a position.
#include <gtest/gtest.h>

#include "tests/report/plot_fixture.h"

namespace stddiff_plot_test {

namespace {

using nlohmann::json;
using plot_test::dyn;
using plot_test::rows;

// m: treated 1, 0, 1; controls 0, 0, 1, 0; k is the same for every unit.
const char kData[] =
    "id,treat,p,x,m,k\na1,1,0.3,5,1,1\na2,1,0.5,7,0,1\na3,1,0.9,2,1,1\nb1,0,0.1,1,0,1\n"
    "b2,0,0.35,4,0,1\nb3,0,0.6,6,1,1\nb4,0,0.7,3,0,1\n";

zuv::test::ZuvRun run(const std::string &statements) {
  return zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.d region=cs(extend=0);\n"
      "  class treat m k;\n  psdata treatvar=treat(treated='1') ps=p;\n  " +
          statements + "\nrun;\n",
      {}, {{"data/d.csv", kData}});
}

// The m row: level-0 shares treated minus control, in All (1/3 - 3/4) and Region (1/2 - 2/3).
TEST(StdDiffPlot, PositionsMarkersAndTheClosingRow) {
  struct Case {
    const char *statements;
    int weighted_column;  // 3 XRegionWgtMean, 6 XStrMean, 0 none
    int strata;
  } cases[] = {
      {"assess ps var=(x m) / weight=atewgt stdbinvar=no plots=stddiff;", 3, 0},
      {"assess ps var=(x m) / weight=none stdbinvar=no plots=stddiff;", 0, 0},
      {"strata nstrata=2; assess ps var=(x m) / stdbinvar=no plots=stddiff;", 6, 1},
  };
  for (const Case &c : cases) {
    const auto r = run(c.statements);
    const auto plot = plot_test::graphs(r, "StdDiffPlot");
    ASSERT_EQ(1u, plot.size()) << c.statements << "\n" << r.log;
    const json &d = dyn(plot[0]);
    EXPECT_EQ("'Prop Score''x''m = 0'", d["_YTicks"]) << c.statements;
    EXPECT_EQ(3, d["_YEnd"].get<double>());
    EXPECT_EQ(4, d["_YMax"].get<double>());
    EXPECT_EQ(1, d["_YIncr"].get<double>());
    EXPECT_EQ(1, d["_Band"]);
    EXPECT_EQ(-0.25, d["_DMin"].get<double>());
    EXPECT_EQ(c.strata, d["_Strata"]) << c.statements;
    EXPECT_FALSE(d.contains("_Match"));
    const json &got = rows(plot[0]);
    ASSERT_EQ(4u, got.size()) << c.statements;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(p + 1, got[p][0].get<double>());
    const json &m = got[2];
    EXPECT_NEAR(1.0 / 3 - 0.75, m[1].get<double>(), 1e-12) << c.statements;
    EXPECT_NEAR(0.5 - 2.0 / 3, m[2].get<double>(), 1e-12) << c.statements;
    for (int col = 3; col <= 6; ++col) {
      EXPECT_EQ(col == c.weighted_column, m[col] != ".") << c.statements << " column " << col;
    }
    for (int col = 0; col <= 6; ++col) EXPECT_EQ(".", got[3][col]) << "closing row, column " << col;
  }
}

// A single-level CLASS covariate gives no position: nothing to draw, no graph.
TEST(StdDiffPlot, NoPositionNoRender) {
  const auto r = run("assess var=(k) / weight=none plots=stddiff;");
  EXPECT_EQ(0, r.exit_status > 1 ? r.exit_status : 0) << r.log;
  EXPECT_TRUE(plot_test::graphs(r, "StdDiffPlot").empty()) << r.log;
  EXPECT_NE(std::string::npos, r.log.find("k does not have exactly two levels")) << r.log;
}

}  // namespace

}  // namespace stddiff_plot_test
