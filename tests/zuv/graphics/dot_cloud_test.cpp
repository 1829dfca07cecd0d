// Standardized-difference plots and the clouds, read back from the SVG's data layer: markers on
// the axis map of their rows, the samples the flags show, tick labels from the quoted lists,
// cloud series by status with labels by meaning, and the weight cloud's reference lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "tests/zuv/graphics/graph_fixtures.h"
#include "tests/zuv/graphics/sample_graphs.h"
#include "tests/zuv/graphics/svg_marks.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

std::vector<Mark> layer_of(const GraphNode &g) { return data_layer(svg_document(*build_scene(g))); }

std::set<std::string> series_names(const std::vector<Mark> &marks) {
  std::set<std::string> names;
  for (const Mark &m : marks_of(marks, "point")) names.insert(m.at("data-series"));
  return names;
}

TEST(StdDiffPlot, MarkersSitOnTheAxisMapOfTheirRows) {
  for (bool vertical : {false, true}) {
    const GraphNode g = stddiff_sample(vertical);
    const std::vector<Mark> marks = layer_of(g);
    const AxisMap value = axis_map(marks, "value"), other = axis_map(marks, "other");
    EXPECT_EQ(vertical, !value.horizontal);
    EXPECT_EQ(-1.5, value.lo);
    EXPECT_EQ(1.5, value.hi);
    EXPECT_EQ(0, other.lo);
    EXPECT_EQ(10, other.hi);
    const std::vector<Mark> points = marks_of(marks, "point");
    // Nine positions, three samples shown (Region, Matched and All), the final missing row none.
    ASSERT_EQ(27u, points.size());
    const GraphRows &rows = rows_of(g);
    const std::map<std::string, size_t> column = {{"All Obs", 1}, {"Region Obs", 2}, {"Matched Obs", 4}};
    for (const Mark &p : points) {
      const double v = rows.number(static_cast<size_t>(p.num("data-c")) - 1, column.at(p.at("data-series")));
      EXPECT_EQ(v, p.num("data-v"));
      const double x = vertical ? other.at(p.num("data-c")) : value.at(v);
      const double y = vertical ? value.at(v) : other.at(p.num("data-c"));
      EXPECT_NEAR(x, p.num("cx"), 0.002);
      EXPECT_NEAR(y, p.num("cy"), 0.002);
    }
    // Categories read from the top of the page down, or from left to right.
    EXPECT_LT(other.at(1), other.at(9));
    // Every variable keeps its name, set upright where the names would run into each other.
    for (const Mark &t : marks_of(marks, "tick")) {
      if (t.at("data-role") == "other") {
        EXPECT_EQ("1", t.at("data-shown")) << t.text;
      }
    }
  }
}

TEST(StdDiffPlot, TicksNameThePositionsAndTheFlagsChooseTheSamples) {
  GraphNode g = stddiff_sample();
  std::vector<Mark> marks = layer_of(g);
  std::vector<std::string> labels;
  for (const Mark &t : marks_of(marks, "tick")) {
    if (t.at("data-role") == "other") labels.push_back(t.text);
  }
  EXPECT_EQ(
      (std::vector<std::string>{"Prop Score", "age", "educ", "black", "hispan", "married", "nodegree", "re74", "re75"}),
      labels);
  ASSERT_EQ(1u, marks_of(marks, "band").size());
  EXPECT_EQ(-0.25, marks_of(marks, "band")[0].num("data-lo"));
  EXPECT_EQ((std::set<std::string>{"All Obs", "Region Obs", "Matched Obs"}), series_names(marks));
  // Flags off: the matched markers and the band go, whatever the columns hold.
  set_dynamic(data_of(g).dynamic, {"_Match", int32_t{0}});
  set_dynamic(data_of(g).dynamic, {"_Band", int32_t{0}});
  marks = layer_of(g);
  EXPECT_EQ((std::set<std::string>{"All Obs", "Region Obs"}), series_names(marks));
  EXPECT_TRUE(marks_of(marks, "band").empty());
}

TEST(StdDiffPlot, TheStrataPlotHasOneSeriesPerStratum) {
  const std::vector<Mark> marks = layer_of(strata_stddiff_sample());
  EXPECT_EQ((std::set<std::string>{"Stratum 1", "Stratum 2", "Stratum 3", "Stratum 4", "Stratum 5"}),
            series_names(marks));
  EXPECT_EQ(20u, marks_of(marks, "point").size());
}

TEST(CloudPlot, EachStatusIsASeriesInItsColumnAndTheLabelsGoByMeaning) {
  const GraphNode g = cloud_sample();
  const std::vector<Mark> marks = layer_of(g);
  EXPECT_EQ((std::set<std::string>{"Outside Support Region", "Inside Support Region", "Matched"}), series_names(marks));
  // Each series holds, in row order, the rows whose value is in its column.
  const std::map<std::string, size_t> slot = {
      {"Outside Support Region", 1}, {"Inside Support Region", 2}, {"Matched", 3}};
  std::map<std::string, size_t> next_row;
  size_t n = 0;
  for (const Mark &p : marks_of(marks, "point")) {
    const std::string &series = p.at("data-series");
    const GraphRows &rows = rows_of(g);
    size_t &r = next_row[series];
    while (r < rows.size() && is_missing(rows.number(r, slot.at(series)))) ++r;
    ASSERT_LT(r, rows.size()) << series;
    EXPECT_EQ(rows.number(r, slot.at(series)), p.num("data-v")) << series << " " << r;
    EXPECT_LT(std::fabs(p.num("data-c") - rows.number(r, 0)), 0.56) << r;
    ++r;
    ++n;
  }
  EXPECT_EQ(rows_of(g).size(), n);
  // The value axis is labelled _YLabel, the columns _XLabel, with the ticks at 2 and 4.
  for (const Mark &a : marks_of(marks, "axis")) {
    EXPECT_EQ(a.at("data-role") == "value" ? "Propensity Score" : "Observations", a.at("data-label"));
  }
  std::vector<std::pair<double, std::string>> ticks;
  for (const Mark &t : marks_of(marks, "tick")) {
    if (t.at("data-role") == "other") ticks.emplace_back(t.num("data-at"), t.text);
  }
  EXPECT_EQ((std::vector<std::pair<double, std::string>>{{2, "Control"}, {4, "Treated"}}), ticks);
  // The jitter depends only on the data: the same file every time.
  EXPECT_EQ(svg_document(*build_scene(g)), svg_document(*build_scene(cloud_sample())));
}

TEST(CloudPlot, TheStrataCloudDropsStrataBeyondThoseShown) {
  GraphNode g = strata_cloud_sample();
  const size_t rows = rows_of(g).size();
  rows_of(g).push_back({6.0, 30.0, kDot});
  rows_of(g).push_back({kDot, 30.0, kDot});
  const std::vector<Mark> points = marks_of(layer_of(g), "point");
  EXPECT_EQ(rows, points.size());
  for (const Mark &p : points) EXPECT_LT(p.num("data-c"), 5.5);
}

TEST(WeightCloudPlot, ReferenceLinesStandOverTheirColumnsAndTheAxisReachesThem) {
  const GraphNode g = weight_cloud_sample();
  const std::vector<Mark> marks = layer_of(g);
  const std::vector<Mark> lines = marks_of(marks, "ref");
  ASSERT_EQ(2u, lines.size());
  const double p = 40.0 / 120.0;
  EXPECT_NEAR(10 / p, lines[0].num("data-v"), 1e-12);
  EXPECT_NEAR(10 / (1 - p), lines[1].num("data-v"), 1e-12);
  const AxisMap value = axis_map(marks, "value"), other = axis_map(marks, "other");
  EXPECT_GE(value.hi, 10 / p);
  // The treated line over the treated column (around 4), the control line over the control column.
  EXPECT_NEAR(other.at(3), std::min(lines[0].num("x1"), lines[0].num("x2")), 0.002);
  EXPECT_NEAR(other.at(5), std::max(lines[0].num("x1"), lines[0].num("x2")), 0.002);
  EXPECT_NEAR(other.at(1), std::min(lines[1].num("x1"), lines[1].num("x2")), 0.002);
  EXPECT_EQ((std::set<std::string>{"Outside Support Region", "Inside Support Region"}), series_names(marks));
  // A stabilized weight has one level over both columns.
  GraphNode stab = weight_cloud_sample();
  GraphDataSet &d = data_of(stab);
  std::erase_if(d.dynamic, [](const DynamicVar &v) { return v.name == "_TrtWgtRef" || v.name == "_CntlWgtRef"; });
  set_dynamic(d.dynamic, {"_WgtRef", 10.0});
  const std::vector<Mark> one = marks_of(layer_of(stab), "ref");
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ(10, one[0].num("data-v"));
}

TEST(WeightCloudPlot, EachReferenceLabelStaysInsideThePlotEvenAtTheAxisEnd) {
  // The highest line sits just inside the value axis's end, where a label after it (or above
  // it) must not run past the frame, which clips it.
  for (const int vertical : {1, 0}) {
    GraphNode g = weight_cloud_sample();
    set_dynamic(data_of(g).dynamic, {"_Vertical", vertical});
    const std::vector<Mark> marks = layer_of(g);
    const AxisMap value = axis_map(marks, "value"), other = axis_map(marks, "other");
    const AxisMap &across = vertical ? other : value, &down = vertical ? value : other;
    const double left = std::min(across.from, across.to), right = std::max(across.from, across.to);
    const double top = std::min(down.from, down.to), bottom = std::max(down.from, down.to);
    const std::vector<Mark> lines = marks_of(marks, "ref");
    ASSERT_EQ(2u, lines.size()) << vertical;
    for (const Mark &l : lines) {
      SCOPED_TRACE(l.at("data-label") + (vertical ? " vertical" : " horizontal"));
      EXPECT_EQ(0u, l.at("data-label").find("Reference "));
      EXPECT_GE(l.num("data-label-left"), left);
      EXPECT_LE(l.num("data-label-right"), right);
      EXPECT_GE(l.num("data-label-top"), top);
      EXPECT_LE(l.num("data-label-bottom"), bottom);
      EXPECT_GT(l.num("data-label-right") - l.num("data-label-left"), 40);  // the whole text, not a few letters
    }
  }
}

}  // namespace
}  // namespace zuv::graphics::test
