// Drawing large graphs: a cloud plot and a box plot of n units, built from their data object
// and drawn to SVG (with its data layer) and to PNG. A cloud of more than a few thousand units
// is drawn as an image of its points.
#include <benchmark/benchmark.h>

#include <cmath>

#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace {

using namespace zuv;

// Times scene building together with rendering, on synthetic units made before the timed loop.
// Each data set pairs a column list with rows whose cells follow the same order, so a change to
// one needs the same change in the other. The values come from the unit's index alone, which gives
// repeated runs identical input.
OutputColumn column(const char *name, bool text = false) {
  OutputColumn c;
  c.name = name;
  c.is_char = text;
  c.length = 8;
  return c;
}

// Stays within 0.05 and 0.95, inside the 0 to 1 range given as _XMin and _XMax.
double value(int64_t i) { return 0.5 + 0.45 * std::sin(static_cast<double>(i) * 0.7); }

GraphNode cloud(int64_t n) {
  GraphNode g;
  g.name = "CloudPlot";
  g.template_path = "Lumo.Quarnel.Graphics.CloudPlot";
  auto d = std::make_shared<GraphDataSet>(
      "CloudPhnt",
      std::vector<OutputColumn>{column("XVal"), column("YVal1"), column("YVal2"), column("YVal3"),
                                column("Response", true)},
      DynamicVars{{"_XMin", 0.0}, {"_XMax", 1.0}, {"_YTicks", std::string("'Control''Treated'")}});
  const double dot = standard_missing();
  for (int64_t i = 0; i < n; ++i) {
    const double v = value(i);
    // One of the three YVal columns is filled and the others are missing, split 20, 20 and 60
    // percent. Unit 7 is a Control at 2.0 with its value in YVal3, as 7 % 5 is 2.
    d->rows->push_back({i % 3 ? 2.0 : 4.0, i % 5 == 0 ? v : dot, i % 5 == 1 ? v : dot, i % 5 > 1 ? v : dot,
                        std::string(i % 3 ? "Control " : "Treated ")});
  }
  g.data.push_back(std::move(d));
  return g;
}

GraphNode box(int64_t n) {
  GraphNode g;
  g.name = "BoxPlot";
  g.template_path = "Lumo.Quarnel.Graphics.BoxPlot";
  auto d = std::make_shared<GraphDataSet>(
      "BoxPhnt",
      std::vector<OutputColumn>{column("YVal"), column("Response", true), column("XVal"), column("XFrq"),
                                column("XWgt")},
      DynamicVars{{"_XMin", 0.0}, {"_XMax", 1.0}, {"_YTicks", std::string("'All''Region'")}, {"_YEnd", 2.0}});
  for (int64_t i = 0; i < n; ++i) {
    // Two groups, each with two offsets: unit 3 lands at 2.15 with weight 4, unit 4 at 0.85 with
    // weight 1.
    d->rows->push_back({1 + (i % 2) + (i % 3 ? -0.15 : 0.15), std::string("Group   "), value(i), 1.0, 1.0 + i % 4});
  }
  g.data.push_back(std::move(d));
  return g;
}

void BM_CloudSvg(benchmark::State &state) {
  const GraphNode g = cloud(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(graphics::svg_document(*graphics::build_scene(g)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CloudSvg)->Arg(1000)->Arg(20000)->Arg(1000000);

void BM_CloudPng(benchmark::State &state) {
  const GraphNode g = cloud(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(graphics::png_image(*graphics::build_scene(g)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CloudPng)->Arg(1000)->Arg(20000)->Arg(1000000);

void BM_BoxBoth(benchmark::State &state) {
  const GraphNode g = box(state.range(0));
  for (auto _ : state) {
    // One scene serves both renderers, so an iteration holds one build and two drawings.
    const graphics::Scene s = *graphics::build_scene(g);
    benchmark::DoNotOptimize(graphics::svg_document(s));
    benchmark::DoNotOptimize(graphics::png_image(s));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxBoth)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
