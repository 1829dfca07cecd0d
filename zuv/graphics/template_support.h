// What the templates of all plot families share: axes by meaning (the value axis from
// _XMin/_XMax, the category axis from _YMin/_YMax/_YEnd/_YTicks), orientation, sizes,
// legend entries and the deterministic jitter of clouds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zuv/graphics/graph_input.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// A dynamic variable's number as a count or an index within [lo, hi] (lo for none).
int clamped_int(std::optional<double> x, int lo, int hi);

// About `target` ticks at round numbers inside [lo, hi].
std::vector<Tick> nice_ticks(double lo, double hi, int target = 6);

// The range of some values, widened a little; none without values.
struct Extent {
  double lo = 0, hi = 0;
  bool any = false;
  void add(double x);
};

// A value axis from _XMin/_XMax, falling back to the data's extent.
Axis value_axis(const GraphInput &in, const Extent &data, std::string label);

inline constexpr int kMaxCategories = 4096;

// A category axis: the labels at 1, 2, ... (as many as _YEnd says, or as there are labels),
// limits _YMin/_YMax, falling back to 0.5 .. n + 0.5.
Axis category_axis(const GraphInput &in, const std::vector<std::string> &labels, std::string label);

// A cell laid out as _Vertical says: 1 puts the category axis across and the value axis up;
// otherwise the categories run down the page, the first at the top.
Cell oriented_cell(bool vertical);

// A page that gives each of n categories room.
void size_for_categories(Scene &scene, size_t categories, bool vertical);

LegendEntry legend_marker(std::string text, MarkerStyle style);
LegendEntry legend_swatch(std::string text, Rgb color);
LegendEntry legend_line(std::string text, Rgb color, bool dashed);

// A position in [-spread/2, spread/2) that depends only on the observation (its row and value).
double jitter(size_t row, double value, double spread);

// The title: _ETitle, else the render's label, else the graph's name.
std::string scene_title(const GraphInput &in);

}  // namespace zuv::graphics
