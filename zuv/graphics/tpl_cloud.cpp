// CloudPlot, StrataCloudPlot and WgtCloudPlot: every unit as a point. The column of a unit
// (XVal: 2 control, 4 treated; or its stratum) is a category, spread by a jitter that depends
// only on the observation; the value is whichever of YVal1, YVal2, YVal3 the row fills. In
// these data objects _XLabel names the category axis and _YLabel the value axis.
#include <cmath>
#include <cstdio>

#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {
namespace {

constexpr double kColumnSpread = 1.1;  // of the two units between the columns

// The two columns at 2 (control) and 4 (treated), labelled from _YTicks.
Axis treatment_axis(const GraphInput &in) {
  Axis a;
  a.lo = 1;
  a.hi = 5;
  a.label = in.dyn_text("_XLabel");
  const std::vector<std::string> labels = in.dyn_list("_YTicks");
  a.ticks.push_back({2, labels.size() > 0 ? labels[0] : style::catalog_text(81)});
  a.ticks.push_back({4, labels.size() > 1 ? labels[1] : style::catalog_text(80)});
  return a;
}

struct StatusColumn {
  const char *column;
  std::string name;
  MarkerStyle style;
};

Scene column_cloud(const GraphInput &in, const std::vector<StatusColumn> &statuses, Cell &cell, Extent &data) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  const GraphInput::Column xc = in.column("XVal");
  for (const StatusColumn &st : statuses) {
    MarkerSeries s{st.name, st.style, {}};
    const GraphInput::Column vc = in.column(st.column);
    for (size_t r = 0; r < in.rows(); ++r) {
      const auto col = in.number(r, xc), v = in.number(r, vc);
      if (!col || !v) continue;
      s.points.push_back({*v, *col + jitter(r, *v, kColumnSpread)});
      data.add(*v);
    }
    if (!s.points.empty()) {
      scene.legend.push_back(legend_marker(s.name, s.style));
      cell.series.push_back(std::move(s));
    }
  }
  cell.value_vertical = vertical;
  cell.other = treatment_axis(in);
  cell.other.reversed = !vertical;
  cell.value = value_axis(in, data, in.dyn_text("_YLabel"));
  scene.width = vertical ? 560 : 640;
  scene.height = vertical ? 520 : 380;
  return scene;
}

std::string reference_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.4g", style::kWeightReference, v);
  return buf;
}

}  // namespace

Scene cloud_scene(const GraphInput &in) {
  Cell cell;
  Extent data;
  std::vector<StatusColumn> statuses = {{"YVal1", style::kOutsideRegion, style::outside_region_marker()},
                                        {"YVal2", style::kInsideRegion, style::inside_region_marker()}};
  if (in.dyn_flag("_Match", true)) statuses.push_back({"YVal3", style::kMatchedUnits, style::matched_marker()});
  Scene scene = column_cloud(in, statuses, cell, data);
  scene.cells.push_back(std::move(cell));
  return scene;
}

Scene weight_cloud_scene(const GraphInput &in) {
  Cell cell;
  Extent data;
  Scene scene = column_cloud(in,
                             {{"YVal1", style::kOutsideRegion, style::outside_region_marker()},
                              {"YVal2", style::kInsideRegion, style::inside_region_marker()}},
                             cell, data);
  // Reference levels of large weights: each over its own column, or over both.
  struct Ref {
    const char *name;
    double c_lo, c_hi;
  };
  for (const Ref &ref : {Ref{"_TrtWgtRef", 3, 5}, Ref{"_CntlWgtRef", 1, 3}, Ref{"_WgtRef", 1, 5}}) {
    const std::optional<double> v = in.dyn_number(ref.name);
    if (!v) continue;
    cell.lines.push_back({*v, true, ref.c_lo, ref.c_hi, style::kRed, true, reference_text(*v)});
    data.add(*v);
  }
  if (!cell.lines.empty()) scene.legend.push_back(legend_line(style::kWeightReference, style::kRed, true));
  cell.value = value_axis(in, data, in.dyn_text("_YLabel"));
  // The axis reaches the highest line; a little room beyond it keeps the line off the frame.
  cell.value.hi += 0.04 * (cell.value.hi - cell.value.lo);
  scene.cells.push_back(std::move(cell));
  return scene;
}

Scene strata_cloud_scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  const std::optional<double> shown = in.dyn_number("_YEnd");
  Cell cell = oriented_cell(vertical);
  Extent data;
  // Treated units to one side of the stratum's centre, control units to the other.
  struct Side {
    const char *column;
    std::string name;
    MarkerStyle style;
    double offset;
  };
  const Side sides[] = {
      {"YVal1", style::catalog_text(80), {Shape::circle, style::treated_color(), true, 2.6}, 0.18},
      {"YVal2", style::catalog_text(81), {Shape::circle, style::control_color(), false, 2.6}, -0.18},
  };
  const GraphInput::Column xc = in.column("XVal");
  for (const Side &side : sides) {
    MarkerSeries s{side.name, side.style, {}};
    const GraphInput::Column vc = in.column(side.column);
    for (size_t r = 0; r < in.rows(); ++r) {
      const auto k = in.number(r, xc), v = in.number(r, vc);
      if (!k || !v) continue;
      if (shown && std::round(*k) > *shown + 0.5) continue;
      s.points.push_back({*v, *k + side.offset + jitter(r, *v, 0.28)});
      data.add(*v);
    }
    if (!s.points.empty()) {
      scene.legend.push_back(legend_marker(s.name, s.style));
      cell.series.push_back(std::move(s));
    }
  }
  cell.value = value_axis(in, data, in.dyn_text("_YLabel"));
  cell.other = category_axis(in, in.dyn_list("_YTicks"), in.dyn_text("_XLabel"));
  cell.other.reversed = !vertical;
  size_for_categories(scene, cell.other.ticks.size(), vertical);
  scene.cells.push_back(std::move(cell));
  return scene;
}

}  // namespace zuv::graphics
