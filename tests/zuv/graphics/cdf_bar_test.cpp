// Cumulative distribution plots and bar charts, from their scenes and the SVG's data layer:
// curves that step through ties and reach 100 at the upper end, a vertex per distinct value,
// bands, panels, and stacked bars that fill the axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "tests/zuv/graphics/graph_fixtures.h"
#include "tests/zuv/graphics/sample_graphs.h"
#include "tests/zuv/graphics/svg_marks.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

std::vector<std::pair<double, double>> pairs(const std::string &text, size_t arity = 2) {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    std::vector<double> v;
    std::istringstream parts(item);
    std::string p;
    while (std::getline(parts, p, ',')) v.push_back(std::stod(p));
    if (v.size() == arity) out.emplace_back(v[0], v.back());
  }
  return out;
}

// One sample group: treated values 0.2, 0.4 (FREQ 1), 0.4 (FREQ 2), 0.7; controls 0.3 and 0.5;
// lo = 0.1 and hi = 0.9. The band rows follow the treated-above-control rule by hand.
GraphNode small_cdf() {
  GraphFixture f("CDFPlot", "CDFPhnt", "ps");
  f.text("Obs", 8).text("Treatment", 8);
  for (const char *c : {"XVal", "YVal", "TMin", "TMax", "CMin", "CMax"}) f.num(c);
  f.dyn("_ETitle", std::string("Cumulative Distribution of ps")).dyn("_NRow", 1).dyn("_NCol", 1);
  f.dyn("_XLabel", std::string("ps")).dyn("_XMin", 0.0).dyn("_XMax", 1.0);
  auto row = [&](const char *trt, double x, double y, double t0 = kDot, double t1 = kDot, double c0 = kDot,
                 double c1 = kDot) {
    f.row({padded("All Obs", 8), padded(trt, 8), x, y, t0, t1, c0, c1});
  };
  for (auto [x, y] :
       {std::pair{0.1, 0.0}, {0.2, 20.0}, {0.4, 40.0}, {0.4, 80.0}, {0.7, 100.0}, {0.9, 100.0}, {kDot, kDot}})
    row("T", x, y);
  for (auto [x, y] : {std::pair{0.1, 0.0}, {0.3, 50.0}, {0.5, 100.0}, {0.9, 100.0}, {kDot, kDot}}) row("C", x, y);
  // Records in order 0.2t 0.3c 0.4t 0.4t(2) 0.5c 0.7t: T and C after each, then the rule.
  const double records[][3] = {{0.2, 20, 0},  {0.3, 20, 50},  {0.4, 40, 50},
                               {0.4, 80, 50}, {0.5, 80, 100}, {0.7, 100, 100}};
  double b[4] = {kDot, kDot, kDot, kDot};
  for (const auto &r : records) {
    row("C", r[0], kDot, b[0], b[1], b[2], b[3]);
    const double t = r[1], c = r[2];
    if (t > c) {
      b[0] = c, b[1] = t, b[2] = c, b[3] = c;
    } else {
      b[0] = t, b[1] = t, b[2] = t, b[3] = c;
    }
    row("C", r[0], kDot, b[0], b[1], b[2], b[3]);
  }
  row("C", kDot, kDot);
  return f.node();
}

using Line = std::vector<std::pair<double, double>>;

Line line_of(const std::vector<Point> &points) {
  Line out;
  for (const Point &p : points) out.emplace_back(p.v, p.c);
  return out;
}

TEST(CdfPlot, CurvesStepThroughTiesAndReach100AtTheUpperEnd) {
  const Scene scene = *build_scene(small_cdf());
  ASSERT_EQ(1u, scene.cells.size());
  std::map<std::string, Line> by_series;
  for (const StepCurve &c : scene.cells[0].curves) by_series[c.series] = line_of(c.points);
  // Across, then up; the tied values at 0.4 make one rise, from 20 to 80.
  EXPECT_EQ((Line{{0.1, 0}, {0.2, 0}, {0.2, 20}, {0.4, 20}, {0.4, 80}, {0.7, 80}, {0.7, 100}, {0.9, 100}}),
            by_series["T"]);
  EXPECT_EQ((Line{{0.1, 0}, {0.3, 0}, {0.3, 50}, {0.5, 50}, {0.5, 100}, {0.9, 100}}), by_series["C"]);
  // On the page every curve is one path from the lower end at 0 to the upper end of the
  // values, at the top of the percent axis.
  const std::vector<Mark> marks = data_layer(svg_document(scene));
  const std::vector<Mark> curves = marks_of(marks, "curve");
  ASSERT_EQ(2u, curves.size());
  std::map<std::string, std::string> vertices;
  for (const Mark &c : curves) vertices[c.at("data-series")] = c.at("data-vertices");
  EXPECT_EQ("8", vertices["T"]);
  EXPECT_EQ("6", vertices["C"]);
  const AxisMap value = axis_map(marks, "value"), percent = axis_map(marks, "other");
  EXPECT_LE(percent.lo, 0);
  EXPECT_GE(percent.hi, 100);
  for (const Mark &c : curves) {
    const auto last = pairs(c.at("data-to")).front();
    EXPECT_NEAR(value.at(0.9), last.first, 0.002);
    EXPECT_NEAR(percent.at(100), last.second, 0.002);
    const auto first = pairs(c.at("data-from")).front();
    EXPECT_NEAR(value.at(0.1), first.first, 0.002);
    EXPECT_NEAR(percent.at(0), first.second, 0.002);
  }
}

TEST(CdfPlot, TheBandsShadeWhicheverGroupIsAhead) {
  const Scene scene = *build_scene(small_cdf());
  ASSERT_EQ(2u, scene.cells[0].areas.size());
  std::map<std::string, std::pair<Line, Line>> band;  // upper and lower line of each area
  for (const StepArea &a : scene.cells[0].areas) band[a.series] = {line_of(a.upper), line_of(a.lower)};
  // After 0.2t the treated curve is ahead (20 > 0): the treated band spans [0, 20]. After 0.3c
  // the control curve is ahead: the control band spans [20, 50], the treated one collapses onto
  // 20. After 0.4t (FREQ 2, one value) the treated curve leads again: [50, 80]. At the end both
  // are at 100. The first record's row carries no band and starts none.
  const Line both_lower = {{0.2, 0},  {0.3, 0},  {0.3, 20}, {0.4, 20}, {0.4, 50},
                           {0.5, 50}, {0.5, 80}, {0.7, 80}, {0.7, 100}};
  EXPECT_EQ((Line{{0.2, 20}, {0.4, 20}, {0.4, 80}, {0.7, 80}, {0.7, 100}}), band["Treated Ahead"].first);
  EXPECT_EQ(both_lower, band["Treated Ahead"].second);
  EXPECT_EQ((Line{{0.2, 0}, {0.3, 0}, {0.3, 50}, {0.5, 50}, {0.5, 100}, {0.7, 100}}), band["Control Ahead"].first);
  EXPECT_EQ(both_lower, band["Control Ahead"].second);
  // Each band is one outline on the page: its upper line forward and its lower line back, which
  // meet at the upper end.
  const std::vector<Mark> areas = marks_of(data_layer(svg_document(scene)), "area");
  ASSERT_EQ(2u, areas.size());
  for (const Mark &a : areas) {
    const Line &upper = band[a.at("data-series")].first, &lower = band[a.at("data-series")].second;
    EXPECT_EQ(std::to_string(upper.size() + lower.size() - 1), a.at("data-vertices")) << a.at("data-series");
  }
}

// A sample group of 10,000 treated and 10,000 control units whose values take 50 distinct
// values: each curve is one path with a vertex or two per distinct value, not one per unit.
TEST(CdfPlot, ACurveHasAVertexPerDistinctValueNotPerUnit) {
  GraphFixture f("CDFPlot", "CDFPhnt", "age");
  f.text("Obs", 8).text("Treatment", 8);
  for (const char *c : {"XVal", "YVal", "TMin", "TMax", "CMin", "CMax"}) f.num(c);
  f.dyn("_NRow", 1).dyn("_NCol", 1).dyn("_XMin", 0.0).dyn("_XMax", 51.0);
  const int n = 10000, distinct = 50;
  for (const char *trt : {"T", "C"}) {
    f.row({padded("All Obs", 8), padded(trt, 8), 0.0, 0.0, kDot, kDot, kDot, kDot});
    for (int i = 0; i < n; ++i) {
      // Sorted values 1..50 (the control values shifted), each taken by n / 50 units.
      const double v = 1 + i / (n / distinct) + (trt[0] == 'C' ? 0.5 : 0);
      f.row({padded("All Obs", 8), padded(trt, 8), v, 100.0 * (i + 1) / n, kDot, kDot, kDot, kDot});
    }
    f.row({padded("All Obs", 8), padded(trt, 8), 51.0, 100.0, kDot, kDot, kDot, kDot});
    f.row({padded("All Obs", 8), padded(trt, 8), kDot, kDot, kDot, kDot, kDot, kDot});
  }
  const GraphNode g = f.node();
  const Scene scene = *build_scene(g);
  // From 0: across and up at each value, then across to the upper end.
  for (const StepCurve &c : scene.cells[0].curves)
    EXPECT_EQ(static_cast<size_t>(2 * distinct + 2), c.points.size()) << c.series;
  const std::string svg = svg_document(scene);
  const std::vector<Mark> curves = marks_of(data_layer(svg), "curve");
  ASSERT_EQ(2u, curves.size());
  for (const Mark &c : curves) {
    const int vertices = std::stoi(c.at("data-vertices"));
    EXPECT_GE(vertices, distinct) << c.at("data-series");
    EXPECT_LE(vertices, 2 * distinct + 4) << c.at("data-series");
  }
  EXPECT_LT(svg.size(), 60000u);
}

// How far a point lies from the segment a-b, in points of the largest cell (640 by 340 points
// over the value axis and over -3 to 103 percent).
double page_distance(Point p, Point a, Point b, double x_scale, double y_scale) {
  const double px = p.v * x_scale, py = p.c * y_scale, ax = a.v * x_scale, ay = a.c * y_scale;
  const double dx = b.v * x_scale - ax, dy = b.c * y_scale - ay, len = dx * dx + dy * dy;
  const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A curve of 300,000 distinct values, as a study of that size sends it: the curve drawn holds a
// small part of its steps and passes within the page's thinning tolerance of every corner of
// every step.
TEST(CdfPlot, ACurveOfManyValuesIsDrawnWithinAFractionOfAPointOfEveryStep) {
  GraphFixture f("CDFPlot", "CDFPhnt", "x");
  f.text("Obs", 8).text("Treatment", 8);
  for (const char *c : {"XVal", "YVal", "TMin", "TMax", "CMin", "CMax"}) f.num(c);
  f.dyn("_NRow", 1).dyn("_NCol", 1).dyn("_XMin", -4.0).dyn("_XMax", 4.0);
  const int n = 300000;
  std::vector<Point> corners;
  f.row({padded("All Obs", 8), padded("T", 8), -4.0, 0.0, kDot, kDot, kDot, kDot});
  corners.push_back({-4, 0});
  uint64_t s = 7;
  double x = -3.5;
  for (int i = 0; i < n; ++i) {
    // Steps of random widths, denser in the middle, as a normal sample's are.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x += 1.6e-5 * static_cast<double>(s >> 40) / (1 << 24) * (1 + x * x);
    const double y = 100.0 * (i + 1) / n;
    f.row({padded("All Obs", 8), padded("T", 8), x, y, kDot, kDot, kDot, kDot});
    corners.push_back({x, corners.back().c});
    corners.push_back({x, y});
  }
  f.row({padded("All Obs", 8), padded("T", 8), 4.0, 100.0, kDot, kDot, kDot, kDot});
  f.row({padded("All Obs", 8), padded("T", 8), kDot, kDot, kDot, kDot, kDot, kDot});
  corners.push_back({4, 100});
  const Scene scene = *build_scene(f.node());
  ASSERT_EQ(1u, scene.cells[0].curves.size());
  const std::vector<Point> &drawn = scene.cells[0].curves[0].points;
  EXPECT_LT(drawn.size(), corners.size() / 20);
  EXPECT_EQ(-4, drawn.front().v);
  EXPECT_EQ(100, drawn.back().c);
  const double x_scale = 640 / 8.0, y_scale = 340 / 106.0;
  size_t seg = 0;
  double worst = 0;
  for (const Point &p : corners) {
    const auto at = [&](size_t k) {
      return page_distance(p, drawn[k], drawn[std::min(k + 1, drawn.size() - 1)], x_scale, y_scale);
    };
    double d = at(seg);
    while (seg + 2 < drawn.size() && at(seg + 1) <= d) d = at(++seg);
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 0.05);
}

std::vector<std::string> cell_titles(const GraphNode &g) {
  std::vector<std::string> titles;
  for (const Mark &m : marks_of(data_layer(svg_document(*build_scene(g))), "cell-title")) titles.push_back(m.text);
  return titles;
}

TEST(CdfPlot, EachPanelShowsItsOwnCategories) {
  using T = std::vector<std::string>;
  // Four sample groups, three to a panel.
  EXPECT_EQ((T{"All Obs", "Region Obs", "Matched Obs"}), cell_titles(cdf_sample(1)));
  EXPECT_EQ((T{"Weighted Matched Obs"}), cell_titles(cdf_sample(2)));
  // Five strata: panel 2 holds strata 4 and 5.
  EXPECT_EQ((T{"Stratum 4", "Stratum 5"}), cell_titles(strata_cdf_sample(2)));
  const Scene one = *build_scene(cdf_sample(2));
  EXPECT_EQ(1, one.rows);
  EXPECT_EQ(1u, one.cells.size());
}

TEST(CdfPlot, RowsOfStratumZeroAreIgnored) {
  GraphNode g = strata_cdf_sample(1);
  // The closing row sent for an empty stratum file carries stratum number 0.
  add_rows(g, {Row{padded("Stratum 0", 32), padded("treat = 1 (Treated)", 32), 1.0, 100.0, kDot, kDot, kDot, kDot}},
           {Row{padded("Stratum 0", 32), padded("treat = 0 (Control)", 32), 1.0, kDot, 100.0, 100.0, 100.0, 100.0}});
  EXPECT_EQ((std::vector<std::string>{"Stratum 1", "Stratum 2", "Stratum 3"}), cell_titles(g));
}

// The top of each stacked bar, by its position.
std::map<double, double> bar_tops(const std::vector<Mark> &bars) {
  std::map<double, double> tops;
  for (const Mark &b : bars) tops[b.num("data-c")] = std::max(tops[b.num("data-c")], b.num("data-to"));
  return tops;
}

TEST(BarChart, StackedProportionsFillTheAxisToOne) {
  const std::vector<Mark> marks = data_layer(svg_document(*build_scene(bar_sample(false))));
  const std::vector<Mark> bars = marks_of(marks, "bar");
  ASSERT_EQ(12u, bars.size());  // 3 groups x (control, treated) x 2 levels
  const AxisMap value = axis_map(marks, "value");
  EXPECT_EQ(1.09, value.hi);
  const std::map<double, double> tops = bar_tops(bars);
  EXPECT_EQ((std::vector<double>{0.85, 1.15, 1.85, 2.15, 2.85, 3.15}), [&] {
    std::vector<double> k;
    for (auto [c, top] : tops) k.push_back(c);
    return k;
  }());
  for (auto [c, top] : tops) EXPECT_NEAR(1.0, top, 1e-12) << c;
  // The first level sits at the base, the second on top of it; on the page the stack ends at 1.
  for (const Mark &b : bars) {
    if (b.at("data-series") == "Yes") {
      EXPECT_EQ(0, b.num("data-from"));
    }
    if (b.at("data-series") == "No") {
      EXPECT_NEAR(value.at(1.0), b.num("x") + b.num("width"), 0.002);
    }
  }
}

TEST(BarChart, StackedFrequenciesAddUpToTheGroupsCounts) {
  const std::map<double, double> tops =
      bar_tops(marks_of(data_layer(svg_document(*build_scene(bar_sample(true)))), "bar"));
  int n[2] = {0, 0}, region[2] = {0, 0};
  for (const Unit &u : study()) {
    ++n[u.treated];
    if (u.status >= 1) ++region[u.treated];
  }
  EXPECT_NEAR(n[0], tops.at(0.85), 1e-9);
  EXPECT_NEAR(n[1], tops.at(1.15), 1e-9);
  EXPECT_NEAR(region[0], tops.at(1.85), 1e-9);
  EXPECT_NEAR(region[1], tops.at(2.15), 1e-9);
}

TEST(BarChart, StrataBeyondTheAxisAndMissingProportionsDrawNoBar) {
  GraphNode g = strata_bar_sample();
  const double beyond = 6;  // the sample has 5 strata
  rows_of(g).push_back({beyond - 0.15, 0.5, kDot, kDot, padded("Yes", 3), 2.0});
  rows_of(g).push_back({kDot, kDot, 3 + 0.15, kDot, padded("Yes", 3), 2.0});
  const std::map<double, double> tops = bar_tops(marks_of(data_layer(svg_document(*build_scene(g))), "bar"));
  EXPECT_EQ(10u, tops.size());
  EXPECT_EQ(0u, tops.count(beyond - 0.15));
  for (auto [c, top] : tops) EXPECT_NEAR(1.0, top, 1e-12) << c;
}

}  // namespace
}  // namespace zuv::graphics::test
