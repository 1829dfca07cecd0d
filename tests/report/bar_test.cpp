// Bar charts of a two-level CLASS covariate m of the 3-treated, 4-control fixture: the level
// shares of each sample group, and the counts that the frequency form stacks instead.
#include <gtest/gtest.h>

#include "tests/report/plot_fixture.h"

namespace bar_test {

namespace {

using nlohmann::json;
using plot_test::dyn;
using plot_test::rows;

// m: treated 1, 0, 1; controls 0, 0, 1, 0. The region drops a3 and b1.
const char kData[] =
    "id,treat,p,m\na1,1,0.3,1\na2,1,0.5,0\na3,1,0.9,1\nb1,0,0.1,0\nb2,0,0.35,0\nb3,0,0.6,1\n"
    "b4,0,0.7,0\n";

zuv::test::ZuvRun run(const std::string &assess) {
  return zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.d region=cs(extend=0);\n"
      "  class treat m;\n  psdata treatvar=treat(treated='1') ps=p;\n  " +
          assess + "\nrun;\n",
      {}, {{"data/d.csv", kData}});
}

TEST(BarChart, SharesAndCountsOfBothLevelsPerGroup) {
  struct Case {
    const char *assess;
    json expected;  // x, height per bar in row order: control level 0, 1, treated level 0, 1
    double xmax;
  } cases[] = {
      {"assess var=(m) / weight=none plots=bar;",
       json::parse("[[0.85,0.75],[0.85,0.25],[1.15,0.3333333333333333],[1.15,0.6666666666666667],"
                   "[1.85,0.6666666666666666],[1.85,0.3333333333333333],[2.15,0.5],[2.15,0.5]]"),
       1.09},
      {"assess var=(m) / weight=none plots=bar(type=freq);",
       json::parse("[[0.85,3],[0.85,1],[1.15,1],[1.15,2],[1.85,2],[1.85,1],[2.15,1],[2.15,1]]"), 1.2 * 4},
  };
  for (const Case &c : cases) {
    const auto r = run(c.assess);
    const auto bars = plot_test::graphs(r, "BarChart");
    ASSERT_EQ(1u, bars.size()) << c.assess << "\n" << r.log;
    EXPECT_EQ("m", bars[0]["description"]);
    EXPECT_EQ("'All''Region'", dyn(bars[0])["_YTicks"]);
    EXPECT_DOUBLE_EQ(c.xmax, dyn(bars[0])["_XMax"].get<double>());
    const json &got = rows(bars[0]);
    ASSERT_EQ(8u, got.size()) << c.assess;
    for (size_t i = 0; i < 8; ++i) {
      const bool control = (i / 2) % 2 == 0;
      const json &x = got[i][control ? 0 : 2], &h = got[i][control ? 1 : 3];
      EXPECT_DOUBLE_EQ(c.expected[i][0].get<double>(), x.get<double>()) << c.assess << " " << i;
      EXPECT_NEAR(c.expected[i][1].get<double>(), h.get<double>(), 1e-12) << c.assess << " " << i;
      EXPECT_EQ(".", got[i][control ? 2 : 0]) << i;
      EXPECT_EQ(i % 2 == 0 ? "0" : "1", got[i][4]) << i;
      EXPECT_EQ(i % 2 == 0 ? 2 : 1, got[i][5].get<double>()) << i;
    }
  }
}

}  // namespace

}  // namespace bar_test
