// Data objects a template cannot expect (no rows, missing or infinite values, limits the wrong
// way round, counts far out of range, text that is not UTF-8) still give whole drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/zuv/graphics/sample_graphs.h"
#include "tests/zuv/graphics/svg_marks.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

// Crosses a list of sample graph makers with a list of named edits and draws each pair. An edit
// changes the graph in place, through its cells or its dynamic variables, and the scene built from
// it is then written both as SVG and as PNG. The checks ask for a usable value axis and both
// outputs, not for where any mark lands.
const double kInf = std::numeric_limits<double>::infinity();

void set(GraphNode &g, const std::string &name, DynamicValue v) {
  set_dynamic(data_of(g).dynamic, {name, std::move(v)});
}

// Every numeric cell of every row replaced by what `value` gives for it.
void fill_numbers(GraphNode &g, const std::function<double(double)> &value) {
  change_cells(g, [&](zuv::Cell &c) {
    // A text cell gives null here and stays as it was, so labels and groups survive while the
    // numbers change.
    if (auto *d = std::get_if<double>(&c)) *d = value(*d);
  });
}

TEST(OddInput, EveryFamilyStillDrawsAWholePicture) {
  const std::vector<std::function<GraphNode()>> families = {
      [] { return stddiff_sample(); },     [] { return strata_stddiff_sample(); },
      [] { return box_sample(); },         [] { return strata_box_sample(5); },
      [] { return bar_sample(); },         [] { return strata_bar_sample(); },
      [] { return cdf_sample(1); },        [] { return strata_cdf_sample(1); },
      [] { return cloud_sample(); },       [] { return strata_cloud_sample(); },
      [] { return weight_cloud_sample(); }};
  const std::vector<std::pair<const char *, std::function<void(GraphNode &)>>> oddities = {
      {"no rows", [](GraphNode &g) { rows_of(g).clear(); }},
      {"every number missing", [](GraphNode &g) { fill_numbers(g, [](double) { return kDot; }); }},
      {"infinities and NaNs",
       [](GraphNode &g) { fill_numbers(g, [](double x) { return std::fmod(x, 2) < 1 ? kInf : NAN; }); }},
      {"values far off the axis", [](GraphNode &g) { fill_numbers(g, [](double x) { return x * 1e300; }); }},
      {"limits the wrong way round",
       [](GraphNode &g) {
         set(g, "_XMin", 5.0);
         set(g, "_XMax", -5.0);
         set(g, "_YMin", 3.0);
         set(g, "_YMax", 3.0);
       }},
      {"limits not finite",
       [](GraphNode &g) {
         set(g, "_XMin", -kInf);
         set(g, "_XMax", 1e308);
         set(g, "_YMin", NAN);
       }},
      {"counts out of range",
       [](GraphNode &g) {
         set(g, "_YEnd", 1e12);
         set(g, "_NRow", 1e9);
         set(g, "_NCol", -4.0);
         // Set on the graph node itself, among the render's variables, where the others go on the
         // data object.
         set_dynamic(g.dynamic, {"_PanelNum", 1e300});
       }},
      {"text that is not UTF-8",
       [](GraphNode &g) {
         set(g, "_ETitle", std::string("\xff\xfe title \x01"));
         set(g, "_YTicks", std::string("'\xc3''a\xe2\x82'"));
         // Two continuation bytes with no lead byte make each text invalid; the same prefix on all
         // of them keeps distinct texts distinct.
         change_cells(g, [](zuv::Cell &c) {
           if (auto *s = std::get_if<std::string>(&c)) *s = "\x80\x80" + *s;
         });
       }},
  };
  for (const auto &make : families) {
    for (const auto &[what, change] : oddities) {
      // Made anew for each edit: a copied node would share its data objects through their
      // pointers, and one edit would leak into the next.
      GraphNode g = make();
      change(g);
      const std::optional<Scene> scene = build_scene(g);
      // Stops the test here, since the lines below dereference the scene.
      ASSERT_TRUE(scene) << g.name << ": " << what;
      const std::string svg = svg_document(*scene);
      const AxisMap value = axis_map(data_layer(svg), "value");
      // Finiteness is asked for separately because an axis from 0 to infinity would pass the order
      // check alone; equal limits, such as 3 and 3, must have been spread apart.
      EXPECT_TRUE(std::isfinite(value.lo) && std::isfinite(value.hi) && value.lo < value.hi) << g.name << ": " << what;
      EXPECT_NE(std::string::npos, svg.find("id=\"data-layer\"")) << g.name << ": " << what;
      EXPECT_EQ("\x89PNG", png_image(*scene).substr(0, 4)) << g.name << ": " << what;
    }
  }
}

}  // namespace
}  // namespace zuv::graphics::test
