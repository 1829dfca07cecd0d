// Graphs of many rows: a cloud of more points than kRasterMarks is one image inside the SVG and
// looks as its markers drawn one by one would, each faded the more the more marks there are;
// a line of many tiny steps is thinned to within kThinning of every vertex; a box plot's many
// outliers are a point layer of their own.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/zuv/graphics/graph_fixtures.h"
#include "tests/zuv/graphics/svg_marks.h"
#include "zuv/graphics/draw.h"
#include "zuv/graphics/layout.h"
#include "zuv/graphics/page_path.h"
#include "zuv/graphics/point_raster.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// n units in the two columns of a cloud plot, by status.
GraphNode cloud(size_t n) {
  GraphFixture f("CloudPlot", "CloudPhnt", "ps");
  f.num("XVal").num("YVal1").num("YVal2").num("YVal3").text("Response", 8);
  f.dyn("_XMin", 0.0).dyn("_XMax", 1.0).dyn("_YTicks", std::string("'Control''Treated'"));
  for (size_t i = 0; i < n; ++i) {
    const double v = 0.5 + 0.45 * std::sin(static_cast<double>(i) * 0.7);
    f.row({i % 3 ? 2.0 : 4.0, i % 5 == 0 ? v : kDot, i % 5 == 1 ? v : kDot, i % 5 > 1 ? v : kDot,
           padded(i % 3 ? "Control" : "Treated", 8)});
  }
  return f.node();
}

TEST(DenseLayers, ACloudOfManyPointsIsOneImageOfASizeThatDoesNotGrowWithThem) {
  const std::string small = svg_document(*build_scene(cloud(kRasterMarks)));
  EXPECT_EQ(0u, count(small, "<image"));
  EXPECT_EQ(kRasterMarks, marks_of(data_layer(small), "point").size());
  size_t size_before = 0;
  for (size_t n : {size_t{20000}, size_t{200000}}) {
    const std::string svg = svg_document(*build_scene(cloud(n)));
    EXPECT_EQ(1u, count(svg, "<image")) << n;
    // The data layer names each series with its count, not each point.
    const std::vector<Mark> marks = data_layer(svg);
    EXPECT_TRUE(marks_of(marks, "point").empty()) << n;
    size_t marked = 0;
    for (const Mark &m : marks_of(marks, "points")) marked += std::stoul(m.at("data-marks"));
    EXPECT_EQ(n, marked);
    EXPECT_LT(svg.size(), 1500000u) << n;
    if (size_before > 0) {
      EXPECT_LT(svg.size(), 2 * size_before) << n;
    }
    size_before = svg.size();
  }
}

// The PNG of a cell whose points are an image, against the same cell with each marker drawn on
// the page: the same picture but for the edges of markers (placed to an eighth of a pixel).
TEST(DenseLayers, TheImageOfAPointLayerLooksAsItsMarkersDrawnOneByOne) {
  const Scene scene = drawable(*build_scene(cloud(3000)));
  const SceneLayout layout = lay_out(scene);
  const PreparedScene with_image = prepare(scene, layout, kPngScale);
  ASSERT_NE(nullptr, with_image.rasters[0]);
  PreparedScene markers = prepare(scene, layout, kPngScale);
  markers.rasters[0].reset();
  const auto draw = [&](const PreparedScene &prepared) {
    const int w = static_cast<int>(std::lround(scene.width * kPngScale));
    const int h = static_cast<int>(std::lround(scene.height * kPngScale));
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *cr = cairo_create(surface);
    cairo_scale(cr, kPngScale, kPngScale);
    draw_scene(cr, scene, layout, nullptr, prepared, true);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  };
  cairo_surface_t *a = draw(with_image), *b = draw(markers);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
  double total = 0;
  int far = 0, inked = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(pa[y * stride + 4 * x + c] - pb[y * stride + 4 * x + c]));
      total += worst;
      far += worst > 128 ? 1 : 0;
      inked += pb[y * stride + 4 * x] != 0xFF ? 1 : 0;
    }
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  ASSERT_GT(inked, 10000);
  EXPECT_LT(total / inked, 3.0);  // on average a few levels of 255 where there is ink
  EXPECT_LT(far, inked / 1000);   // and hardly a pixel far off
}

// Where many marks pile up the picture is darker than where one lies; a layer of up to
// kRasterMarks keeps its markers opaque.
TEST(DenseLayers, ManyMarksAreTranslucentSoThatTheirDensityShows) {
  const std::pair<size_t, double> opacities[] = {{1, 1.0},     {kRasterMarks, 1.0}, {kRasterMarks + 1, 0.5},
                                                 {8000, 0.25}, {100000, 0.0707},    {1000000, 0.05}};
  for (const auto &[marks, opacity] : opacities) EXPECT_NEAR(opacity, dense_opacity(marks), 2e-4) << marks;

  // The grey of the pixel under a mark's centre, on white: 255 is white.
  const auto grey_at = [](double opacity, int piled) {
    const Frame plot{0, 0, 40, 20};
    PointRaster raster(plot, kPngScale, opacity);
    const MarkerStyle style{Shape::circle, Rgb{0.1, 0.3, 0.7}, true, 3.5};
    raster.mark(10, 10, style);
    for (int i = 0; i < piled; ++i) raster.mark(30, 10, style);
    raster.done();
    cairo_surface_t *page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 30);
    cairo_t *cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kPngScale, kPngScale);
    raster.paint(cr, true);
    cairo_destroy(cr);
    cairo_surface_flush(page);
    const unsigned char *px = cairo_image_surface_get_data(page);
    const int stride = cairo_image_surface_get_stride(page);
    const auto grey = [&](double x) { return px[15 * stride + 4 * static_cast<int>(x * kPngScale) + 1]; };
    const std::pair<int, int> out{grey(10), grey(30)};
    cairo_surface_destroy(page);
    return out;
  };
  const auto [opaque_one, opaque_pile] = grey_at(1, 10);
  const auto [one, pile] = grey_at(dense_opacity(20000), 10);
  EXPECT_LT(opaque_one, one);  // one faded mark is lighter than an opaque one
  EXPECT_LT(one, 250);         // but seen
  // Ten opaque marks look almost as one (the fill lets a little through); ten faded ones are
  // far darker than one.
  EXPECT_LT(opaque_one - opaque_pile, 30) << opaque_one << " " << opaque_pile;
  EXPECT_GT(one - pile, 80) << one << " " << pile;
}

// The distance from p to the segment a-b.
double distance(PagePoint p, PagePoint a, PagePoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  const double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TEST(DenseLayers, ALineOfManyTinyStepsIsThinnedToWithinItsToleranceOfEveryVertex) {
  // A staircase of 200,000 steps across 300 points, the steps of a random walk.
  std::vector<PagePoint> steps;
  uint64_t s = 42;
  double x = 10, y = 300;
  for (int i = 0; i < 100000; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x += 0.003 * static_cast<double>(s >> 40) / (1 << 24);
    steps.push_back({x, y});
    y -= 0.0025 * (1 + std::sin(i * 1e-4));
    steps.push_back({x, y});
  }
  PagePath path(steps.size());
  for (const PagePoint &p : steps) path.add(p);
  const std::vector<PagePoint> thin = path.finish();
  EXPECT_LT(thin.size(), steps.size() / 20);
  EXPECT_EQ(steps.front().x, thin.front().x);
  EXPECT_EQ(steps.back().y, thin.back().y);
  // Every vertex given lies within the tolerance of the line drawn.
  size_t seg = 0;
  double worst = 0;
  for (const PagePoint &p : steps) {
    double d = distance(p, thin[seg], thin[std::min(seg + 1, thin.size() - 1)]);
    while (seg + 2 < thin.size() && distance(p, thin[seg + 1], thin[seg + 2]) <= d) {
      ++seg;
      d = distance(p, thin[seg], thin[seg + 1]);
    }
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, kThinning + 1e-9);

  // A short line keeps every corner; repeats and the middle of straight runs go.
  PagePath few(8);
  for (PagePoint p : {PagePoint{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 3}, {2, 2}, {3, 2}}) few.add(p);
  const std::vector<PagePoint> kept = few.finish();
  std::vector<std::pair<double, double>> got;
  for (const PagePoint &p : kept) got.emplace_back(p.x, p.y);
  // The run up to 3 and back down to 2 turns back: its end is a corner.
  EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 3}, {2, 2}, {3, 2}}), got);
}

// A box of 50,000 values with a long tail: the outliers are a point layer of their own, one
// image when there are more than kRasterMarks, and the box statistics are the same.
TEST(DenseLayers, ManyOutliersOfABoxPlotAreOnePointLayer) {
  GraphFixture f("BoxPlot", "BoxPhnt", "x");
  f.num("YVal").text("Response", 8).num("XVal").num("XFrq").num("XWgt");
  f.dyn("_YEnd", 1.0).dyn("_YTicks", std::string("'All'")).dyn("_XMin", 0.0).dyn("_XMax", 2000.0);
  const int n = 50000;
  for (int i = 0; i < n; ++i) {
    // Most values near 10, every tenth one far out (all distinct).
    const double v = i % 10 == 0 ? 100 + i * 0.05 : 10 + (i % 7);
    f.row({1.15, padded("Treated", 8), v, 1.0, 1.0});
  }
  const Scene scene = *build_scene(f.node());
  ASSERT_EQ(1u, scene.cells[0].boxes.size());
  const BoxStats &stats = scene.cells[0].boxes[0].stats;
  ASSERT_EQ(1u, scene.cells[0].series.size());
  EXPECT_EQ(stats.outliers.size(), scene.cells[0].series[0].points.size());
  EXPECT_GT(stats.outliers.size(), kRasterMarks);
  for (const Point &p : scene.cells[0].series[0].points) EXPECT_EQ(1.15, p.c);
  const std::string svg = svg_document(scene);
  EXPECT_EQ(1u, count(svg, "<image"));
  const std::vector<Mark> boxes = marks_of(data_layer(svg), "box");
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(std::to_string(stats.outliers.size()), boxes[0].at("data-outliers"));
  EXPECT_EQ(stats.median, boxes[0].num("data-median"));
}

}  // namespace
}  // namespace zuv::graphics::test
