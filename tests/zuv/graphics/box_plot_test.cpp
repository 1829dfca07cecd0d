// Box plots: the box statistics against NumPy's quantiles of the FREQ-replicated data
// (fixtures/graphics, made by make_box_stats.py), the boxes' places in the SVG, and the
// drawn box found in the PNG.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "tests/support/test_host.h"
#include "tests/zuv/graphics/graph_fixtures.h"
#include "tests/zuv/graphics/same_box_stats.h"
#include "tests/zuv/graphics/sample_graphs.h"
#include "tests/zuv/graphics/svg_marks.h"
#include "zuv/graphics/box_stats.h"
#include "zuv/graphics/draw.h"
#include "zuv/graphics/layout.h"
#include "zuv/graphics/scene_feed.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

using nlohmann::json;

json cases() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/graphics/box_stats.json"));
  return json::parse(in);
}

std::vector<WeightedValue> weighted(const json &c, double scale = 1) {
  std::vector<WeightedValue> v;
  for (size_t i = 0; i < c["values"].size(); ++i) {
    v.push_back({c["values"][i].get<double>(), scale * c["freq"][i].get<double>() * c["wgt"][i].get<double>()});
  }
  return v;
}

void expect_stats(const json &c, const BoxStats &s, bool same_weight = true) {
  const std::string name = c["name"];
  EXPECT_NEAR(c["q1"].get<double>(), s.q1, 1e-9) << name;
  EXPECT_NEAR(c["median"].get<double>(), s.median, 1e-9) << name;
  EXPECT_NEAR(c["q3"].get<double>(), s.q3, 1e-9) << name;
  EXPECT_NEAR(c["whisker_lo"].get<double>(), s.whisker_lo, 1e-9) << name;
  EXPECT_NEAR(c["whisker_hi"].get<double>(), s.whisker_hi, 1e-9) << name;
  EXPECT_NEAR(c["mean"].get<double>(), s.mean, 1e-9 * std::max(1.0, std::fabs(s.mean))) << name;
  if (same_weight) {
    EXPECT_NEAR(c["weight"].get<double>(), s.weight, 1e-9) << name;
  }
  EXPECT_EQ(c["outliers"].get<std::vector<double>>(), s.outliers) << name;
}

TEST(BoxStats, WeightedQuantilesEqualTheQuantilesOfTheReplicatedData) {
  const json all = cases();
  ASSERT_EQ(5u, all.size());
  for (const json &c : all) {
    const std::optional<BoxStats> s = box_stats(weighted(c));
    ASSERT_TRUE(s) << c["name"];
    expect_stats(c, *s);
    // Only the weights' proportions matter: the same data with weights scaled by 0.37.
    const std::optional<BoxStats> scaled = box_stats(weighted(c, 0.37));
    ASSERT_TRUE(scaled);
    expect_stats(c, *scaled, false);
  }
}

TEST(BoxStats, ValuesWithoutAPositiveWeightDoNotCount) {
  const json c = cases()[0];
  std::vector<WeightedValue> v = weighted(c);
  const double dot = standard_missing();
  for (const WeightedValue extra :
       {WeightedValue{-100, 0}, {100, -1}, {50, dot}, {dot, 1}, {60, NAN}, {70, INFINITY}}) {
    v.push_back(extra);
  }
  const std::optional<BoxStats> s = box_stats(v);
  ASSERT_TRUE(s);
  expect_stats(c, *s);
  EXPECT_FALSE(box_stats({{1, 0}, {2, dot}}));
  EXPECT_FALSE(box_stats({}));
}

// A large box is searched, not sorted: on NumPy's cases, and on boxes made to meet what a
// search can get wrong (runs of ties whose weights reach a quartile inside or at the end of the
// run, quartiles exactly between two values, outliers on both sides, rows already in order or
// backwards), it finds the quartiles, whiskers and outliers of the sort exactly.
TEST(BoxStats, ASearchOfTheValuesFindsWhatTheirSortFinds) {
  for (const json &c : cases()) {
    std::vector<WeightedValue> v = weighted(c);
    expect_stats(c, selection_box_stats(v));
  }
  struct Case {
    const char *name;
    size_t n;
    double (*value)(size_t i, std::mt19937_64 &random);
    double (*weight)(size_t i, std::mt19937_64 &random);
  };
  const auto unit = [](size_t, std::mt19937_64 &) { return 1.0; };
  const Case table[] = {
      {"four values, quartiles between them", 4, [](size_t i, std::mt19937_64 &) { return double(i); }, unit},
      {"eight levels, whole weights", 1000, [](size_t, std::mt19937_64 &r) { return double(r() % 8); },
       [](size_t, std::mt19937_64 &r) { return double(1 + r() % 3); }},
      // The first quartile is reached exactly at the end of the run of ones, by its heaviest.
      {"two levels, the heaviest tie last", 406, [](size_t i, std::mt19937_64 &) { return i < 100 ? 1.0 : 2.0; },
       [](size_t i, std::mt19937_64 &) { return i == 99 ? 3.0 : 1.0; }},
      {"fractional weights, heavy tails", 20000,
       [](size_t, std::mt19937_64 &r) {
         const double u = (double(r() >> 11) + 0.5) / 9007199254740992.0;
         return std::tan(3.1 * (u - 0.5));
       },
       [](size_t, std::mt19937_64 &r) { return 0.1 + double(r() % 1000) / 250; }},
      {"in order", 5001, [](size_t i, std::mt19937_64 &) { return std::sqrt(double(i)); }, unit},
      {"backwards, in ties", 6000, [](size_t i, std::mt19937_64 &) { return double((6000 - i) / 7); }, unit},
      {"all equal", 300, [](size_t, std::mt19937_64 &) { return 2.5; },
       [](size_t i, std::mt19937_64 &) { return double(1 + i % 4); }},
      {"more than a sorted box holds", kSortedBoxValues + 1,
       [](size_t, std::mt19937_64 &r) { return std::round(std::normal_distribution<double>(0, 1)(r) * 1e4) / 1e4; },
       [](size_t, std::mt19937_64 &r) { return double(1 + r() % 2); }},
  };
  for (const Case &c : table) {
    std::mt19937_64 random(c.n);
    std::vector<WeightedValue> values;
    for (size_t i = 0; i < c.n; ++i) {
      const double x = c.value(i, random);
      values.push_back({x, c.weight(i, random)});
    }
    std::vector<WeightedValue> for_sort = values, for_search = values;
    const BoxStats want = sorted_box_stats(for_sort), got = selection_box_stats(for_search);
    EXPECT_EQ(want.q1, got.q1) << c.name;
    EXPECT_EQ(want.median, got.median) << c.name;
    EXPECT_EQ(want.q3, got.q3) << c.name;
    EXPECT_EQ(want.whisker_lo, got.whisker_lo) << c.name;
    EXPECT_EQ(want.whisker_hi, got.whisker_hi) << c.name;
    EXPECT_EQ(want.outliers, got.outliers) << c.name;
    EXPECT_NEAR(want.weight, got.weight, 1e-12 * want.weight) << c.name;
    EXPECT_NEAR(want.mean, got.mean, 1e-12 * std::max(1.0, std::fabs(want.mean))) << c.name;
    // The box statistics of a box plot come the same way.
    const std::optional<BoxStats> drawn = box_stats(values);
    ASSERT_TRUE(drawn) << c.name;
    EXPECT_EQ(want.median, drawn->median) << c.name;
    EXPECT_EQ(want.outliers, drawn->outliers) << c.name;
  }
}

// A box plot of one sample group from a fixture case: treated rows at 1.15 with the case's
// FREQ and weights, control rows at 0.85 with the values doubled.
GraphNode box_graph(const json &c, bool vertical) {
  GraphFixture f("BoxPlot", "BoxPhnt", "age");
  f.num("YVal").text("Response", 32).num("XVal").num("XFrq").num("XWgt");
  f.dyn("_ETitle", std::string("Distribution of age")).dyn("_Vertical", vertical ? 1 : 0);
  f.dyn("_YMax", vertical ? 1.5 : 1.9).dyn("_YLabel", std::string("Observations")).dyn("_YEnd", 1.0);
  f.dyn("_XLabel", std::string("Age")).dyn("_XMin", 0.0).dyn("_XMax", 120.0).dyn("_YTicks", std::string("'All'"));
  f.dyn("_YMin", 0.5);
  for (size_t i = 0; i < c["values"].size(); ++i) {
    f.row({1.15, padded("Treated", 32), c["values"][i].get<double>(), c["freq"][i].get<double>(),
           c["wgt"][i].get<double>()});
  }
  for (size_t i = 0; i < c["values"].size(); ++i) {
    f.row({0.85, padded("Control", 32), 2 * c["values"][i].get<double>(), 1.0, 1.0});
  }
  return f.node();
}

TEST(BoxPlot, TheSvgPlacesEachBoxOnTheAxisTransformOfItsQuartiles) {
  const json c = cases()[3];  // lalonde's treated ages
  for (bool vertical : {false, true}) {
    const std::vector<Mark> marks = data_layer(svg_document(*build_scene(box_graph(c, vertical))));
    const AxisMap value = axis_map(marks, "value"), other = axis_map(marks, "other");
    EXPECT_EQ(!vertical, value.horizontal);
    EXPECT_EQ(0, value.lo);
    EXPECT_EQ(120, value.hi);
    EXPECT_EQ(0.5, other.lo);
    EXPECT_EQ(vertical ? 1.5 : 1.9, other.hi);
    const std::vector<Mark> boxes = marks_of(marks, "box");
    ASSERT_EQ(2u, boxes.size());
    const Mark &treated = boxes[1].num("data-c") == 1.15 ? boxes[1] : boxes[0];
    EXPECT_EQ("Treated", treated.at("data-series"));
    EXPECT_EQ(c["q1"].get<double>(), treated.num("data-q1"));
    EXPECT_EQ(c["q3"].get<double>(), treated.num("data-q3"));
    EXPECT_EQ(c["median"].get<double>(), treated.num("data-median"));
    // The rectangle spans the quartiles on the value axis and the box width on the other.
    const double v1 = value.at(c["q1"].get<double>()), v3 = value.at(c["q3"].get<double>());
    const double c1 = other.at(1.15 - 0.12), c2 = other.at(1.15 + 0.12);
    const double x = treated.num("x"), y = treated.num("y"), w = treated.num("width"), h = treated.num("height");
    const double vlo = vertical ? y : x, vlen = vertical ? h : w, clo = vertical ? x : y, clen = vertical ? w : h;
    EXPECT_NEAR(std::min(v1, v3), vlo, 0.002);
    EXPECT_NEAR(std::fabs(v3 - v1), vlen, 0.002);
    EXPECT_NEAR(std::min(c1, c2), clo, 0.002);
    EXPECT_NEAR(std::fabs(c2 - c1), clen, 0.002);
    // The control rows all have weight 1: the box stands for as many units as it has rows.
    const Mark &control = &treated == &boxes[0] ? boxes[1] : boxes[0];
    EXPECT_EQ("Control", control.at("data-series"));
    EXPECT_EQ(static_cast<double>(c["values"].size()), control.num("data-weight"));
  }
}

uint32_t pixel(cairo_surface_t *s, double x, double y) {
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char *data = cairo_image_surface_get_data(s);
  const int px = static_cast<int>(std::lround(x * kPngScale)), py = static_cast<int>(std::lround(y * kPngScale));
  return *reinterpret_cast<const uint32_t *>(data + py * stride + 4 * px) & 0xFFFFFF;
}

uint32_t rgb24(Rgb c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

bool close_to(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 2) return false;
  }
  return true;
}

cairo_status_t read_bytes(void *closure, unsigned char *data, unsigned int length) {
  auto *in = static_cast<std::pair<const std::string *, size_t> *>(closure);
  if (in->second + length > in->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(in->first->data() + in->second, length, data);
  in->second += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(BoxPlot, APixelProbeFindsTheBoxFillInsideTheQuartilesAndTheBackgroundOutside) {
  const json c = cases()[3];
  const Scene scene = *build_scene(box_graph(c, false));
  const std::string png = png_image(scene);
  std::pair<const std::string *, size_t> source{&png, 0};
  cairo_surface_t *image = cairo_image_surface_create_from_png_stream(read_bytes, &source);
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
  cairo_surface_flush(image);
  const Scene laid = drawable(scene);
  const SceneLayout layout = lay_out(laid);
  const Transform t(laid.cells[0], layout.cells[0].plot);
  const double q1 = c["q1"].get<double>(), med = c["median"].get<double>(), q3 = c["q3"].get<double>();
  const uint32_t fill = rgb24(style::tint(style::treated_color(), 0.35));
  // Inside the treated box, halfway between its first quartile and the median.
  const double inside = (q1 + med) / 2;
  EXPECT_TRUE(close_to(fill, pixel(image, t.x(inside, 1.15 + 0.06), t.y(inside, 1.15 + 0.06))))
      << std::hex << pixel(image, t.x(inside, 1.21), t.y(inside, 1.21));
  // Beyond the whiskers at the same height, and between the boxes: the white background.
  for (const auto &[v, cat] : {std::pair{110.0, 1.2}, {(q1 + q3) / 2, 1.0}, {5.0, 1.2}}) {
    EXPECT_EQ(0xFFFFFFu, pixel(image, t.x(v, cat), t.y(v, cat))) << v << " " << cat;
  }
  cairo_surface_destroy(image);
}

TEST(BoxPlot, StrataBeyondThoseShownAreNotDrawn) {
  // Seven strata of units, five shown.
  GraphNode g = strata_box_sample(5);
  const Row extra = {6.15, padded("treat = 1 (Treated)", 32), 30.0, 1.0, 1.0};
  rows_of(g).push_back(extra);
  rows_of(g).push_back({7 - 0.15, padded("treat = 0 (Control)", 32), 40.0, 1.0, 1.0});
  const std::vector<Mark> boxes = marks_of(data_layer(svg_document(*build_scene(g))), "box");
  ASSERT_FALSE(boxes.empty());
  std::set<double> drawn;
  for (const Mark &b : boxes) drawn.insert(b.num("data-c"));
  EXPECT_EQ(5.15, *drawn.rbegin());
  EXPECT_EQ(0.85, *drawn.begin());
  EXPECT_EQ(10u, drawn.size());
}

// A data object drawn again (a second render of it) comes from the same feed after the first
// render let its values go: the boxes and outliers are those of the first.
TEST(BoxPlot, ARenderMadeAgainDrawsTheBoxesOfTheFirst) {
  const json c = cases()[3];
  const GraphNode g = box_graph(c, false);
  const std::shared_ptr<GraphDataSet> &data = g.data.front();
  ASSERT_TRUE(data->rows);
  const std::shared_ptr<SceneFeed> feed = feed_for_graphics_template("BoxPlot", data);
  ASSERT_TRUE(feed);
  GraphRowCells cells(data->columns);
  for (size_t r = 0; r < data->rows->size(); ++r) feed->add(cells.stored(*data->rows, r));
  const Scene first = feed->scene(GraphInput(g, nullptr)), again = feed->scene(GraphInput(g, nullptr));
  ASSERT_EQ(1u, first.cells.size());
  ASSERT_EQ(1u, again.cells.size());
  const std::vector<Box> &boxes = first.cells[0].boxes;
  ASSERT_EQ(2u, boxes.size());
  ASSERT_EQ(boxes.size(), again.cells[0].boxes.size());
  for (size_t b = 0; b < boxes.size(); ++b) {
    EXPECT_EQ(boxes[b].series, again.cells[0].boxes[b].series);
    expect_same_box_stats(boxes[b].stats, again.cells[0].boxes[b].stats, boxes[b].series);
  }
  // And they are the boxes of the rows: the treated one has the fixture's quartiles.
  const Box &treated = boxes[0].c == 1.15 ? boxes[0] : boxes[1];
  EXPECT_EQ(c["q1"].get<double>(), treated.stats.q1);
  EXPECT_EQ(c["median"].get<double>(), treated.stats.median);
  EXPECT_EQ(c["q3"].get<double>(), treated.stats.q3);
  EXPECT_EQ(first.cells[0].series.size(), again.cells[0].series.size());
}

}  // namespace
}  // namespace zuv::graphics::test
