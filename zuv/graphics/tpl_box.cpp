// BoxPlot and StrataBoxPlot: one box per distinct YVal (a sample group or stratum, the treated
// box above its centre and the control box below), from the weighted values XVal with the
// weights XFrq x XWgt.
#include <cmath>
#include <map>

#include "zuv/graphics/box_stats.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {

Scene box_scene(const GraphInput &in, bool strata) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  const std::optional<double> shown = in.dyn_number("_YEnd");

  struct Group {
    std::string response;
    std::vector<WeightedValue> values;
  };
  std::map<double, Group> groups;
  Extent data;
  const GraphInput::Column posc = in.column("YVal"), xc = in.column("XVal"), response = in.column("Response");
  const GraphInput::Column freq = in.column("XFrq"), weight = in.column("XWgt");
  Group *g = nullptr;  // the group of the row before, where the next row mostly is too
  double g_pos = 0;
  for (size_t r = 0; r < in.rows(); ++r) {
    const auto pos = in.number(r, posc), x = in.number(r, xc);
    if (!pos || !x) continue;
    // Strata beyond those the axis shows are not drawn.
    if (strata && shown && std::round(*pos) > *shown + 0.5) continue;
    const double f = freq ? in.number(r, freq).value_or(NAN) : 1;
    const double w = weight ? in.number(r, weight).value_or(NAN) : 1;
    if (g == nullptr || g_pos != *pos) {
      g = &groups[*pos];
      g_pos = *pos;
    }
    if (g->response.empty()) g->response = in.text(r, response);
    g->values.push_back({*x, f * w});
    if (std::isfinite(f * w) && f * w > 0) data.add(*x);
  }

  Cell cell = oriented_cell(vertical);
  cell.value = value_axis(in, data, in.dyn_text("_XLabel"));
  cell.other = category_axis(in, in.dyn_list("_YTicks"), in.dyn_text("_YLabel"));
  cell.other.reversed = !vertical;
  size_for_categories(scene, cell.other.ticks.size(), vertical);

  std::string treated_text, control_text;
  for (auto &[pos, group] : groups) {
    std::optional<BoxStats> stats = box_stats(std::move(group.values));
    if (!stats) continue;
    // The treated box sits above the group's centre, the control box below it.
    const bool treated = pos > std::round(pos);
    const Rgb line = treated ? style::treated_color() : style::control_color();
    // Its outliers are a point layer of the cell, drawn after every box.
    if (!stats->outliers.empty()) {
      MarkerSeries outliers{group.response + " " + style::kBoxOutlier, {Shape::circle, line, false, 2.4}, {}};
      for (double o : stats->outliers) outliers.points.push_back({o, pos});
      cell.series.push_back(std::move(outliers));
    }
    cell.boxes.push_back({group.response, pos, 0.12, std::move(*stats), style::tint(line, 0.35), line});
    std::string &legend_text = treated ? treated_text : control_text;
    if (legend_text.empty()) legend_text = group.response;
  }
  // In the order the boxes come: control first across the page and from the top down.
  if (!control_text.empty())
    scene.legend.push_back(legend_swatch(control_text, style::tint(style::control_color(), 0.35)));
  if (!treated_text.empty())
    scene.legend.push_back(legend_swatch(treated_text, style::tint(style::treated_color(), 0.35)));
  if (!cell.boxes.empty()) {
    scene.legend.push_back(legend_marker(style::kBoxMean, {Shape::diamond, style::kBlack, false, 3.2}));
    bool outliers = false;
    for (const Box &b : cell.boxes) outliers = outliers || !b.stats.outliers.empty();
    if (outliers) scene.legend.push_back(legend_marker(style::kBoxOutlier, {Shape::circle, style::kBlack, false, 2.4}));
  }
  scene.cells.push_back(std::move(cell));
  return scene;
}

}  // namespace zuv::graphics
