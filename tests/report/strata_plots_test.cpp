// The per-stratum box and cloud plots: the stratum tick list and its widths, and the 64
// strata they show at most, with one warning per BY group however many graphs are cut; the
// per-stratum dot plot is not cut.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/report/plot_fixture.h"

namespace {

using plot_test::dyn;

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// 150 treated and 300 controls with distinct, interleaved scores: enough for 70 strata, each
// with treated and control units.
std::string many_units() {
  std::string csv = "id,treat,p,x\n";
  for (int i = 0; i < 150; ++i)
    csv += "t" + std::to_string(i) + ",1," + std::to_string(0.2 + 0.6 * (i + 0.5) / 150) + "," + std::to_string(i % 7) +
           "\n";
  for (int j = 0; j < 300; ++j)
    csv += "c" + std::to_string(j) + ",0," + std::to_string(0.2 + 0.6 * (j + 0.25) / 300) + "," +
           std::to_string(j % 5) + "\n";
  return csv;
}

TEST(StrataPlots, TickListsAndTheShownStrata) {
  const std::string data = many_units();
  struct Case {
    int strata;
    const char *first_ticks;
    size_t length;
    int shown;
  } cases[] = {
      {9, "'1''2''3'", 27, 9},
      {12, "'1 ''2 ''3 '", 48, 12},
      {70, "'1 ''2 '", 256, 64},
  };
  for (const Case &c : cases) {
    const auto r = plot_test::run(
        "strata nstrata=" + std::to_string(c.strata) + "; assess ps var=(x) / plots=(box cloud stddiff);", data);
    const auto box = plot_test::graphs(r, "StrataBoxPlot"), cloud = plot_test::graphs(r, "StrataCloudPlot");
    ASSERT_EQ(2u, box.size()) << c.strata << "\n" << r.log;
    ASSERT_EQ(2u, cloud.size()) << c.strata;
    for (const auto &g : {box[0], box[1], cloud[0], cloud[1]}) {
      const std::string ticks = dyn(g)["_YTicks"];
      EXPECT_EQ(0u, ticks.find(c.first_ticks)) << c.strata << " " << ticks;
      EXPECT_EQ(c.length, ticks.size()) << c.strata;
      EXPECT_EQ(c.shown, dyn(g)["_YEnd"].get<double>()) << c.strata;
    }
    EXPECT_EQ(c.shown + 0.9, dyn(box[0])["_YMax"].get<double>());
    EXPECT_EQ(c.shown + 1, dyn(cloud[0])["_YMax"].get<double>());
    EXPECT_EQ(c.strata > 64 ? 1u : 0u, count(r.log, "they show the first 64")) << c.strata << "\n" << r.log;
    // Units of strata beyond those shown: sent to the box plot, left out of the cloud.
    double box_top = 0, cloud_top = 0;
    for (const auto &row : plot_test::rows(box[1])) box_top = std::max(box_top, row[0].get<double>());
    for (const auto &row : plot_test::rows(cloud[1])) {
      if (row[0].is_number()) cloud_top = std::max(cloud_top, row[0].get<double>());
    }
    EXPECT_EQ(c.strata + 0.15, box_top) << c.strata;
    EXPECT_EQ(c.shown, cloud_top) << c.strata;
    // The dot plot has every stratum of both entries, whatever is shown elsewhere.
    const auto dots = plot_test::graphs(r, "StrataStdDiffPlot");
    ASSERT_EQ(1u, dots.size()) << c.strata;
    EXPECT_EQ(static_cast<size_t>(2 * c.strata + 1), plot_test::rows(dots[0]).size()) << c.strata;
  }
}

}  // namespace
