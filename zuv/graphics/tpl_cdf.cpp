// CDFPlot and StrataCDFPlot: per sample group (Obs) or stratum (Stratum) a cell with the step
// curves of the treated and control units and the band between them, shaded by which group is
// ahead. A render shows the cells of its panel: _NRow x _NCol of them, panel _PanelNum.
#include <algorithm>
#include <cmath>
#include <map>

#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {
namespace {

struct Category {
  std::string key;
  std::vector<StepCurve> curves[2];  // treated, control: one curve per run of rows
  std::vector<StepArea> areas[2];    // treated ahead, control ahead
  bool open_curve[2] = {false, false};
  bool open_area = false;
};

constexpr double kBandShare = 0.3;

}  // namespace

Scene cdf_scene(const GraphInput &in, bool strata) {
  Scene scene;
  scene.title = scene_title(in);
  const char *key_column = strata ? "Stratum" : "Obs";
  // A stratum numbered 0 stands for no stratum at all.
  const std::string no_stratum = style::stratum_label(0);

  std::vector<Category> cats;
  std::vector<std::string> treatments;  // the treated text first, as the rows send them
  Extent data;
  for (size_t r = 0; r < in.rows(); ++r) {
    const std::string key = in.text(r, key_column);
    if (strata && key == no_stratum) continue;
    auto it = std::find_if(cats.begin(), cats.end(), [&](const Category &c) { return c.key == key; });
    const auto x = in.number(r, "XVal"), y = in.number(r, "YVal");
    const auto tmin = in.number(r, "TMin"), tmax = in.number(r, "TMax");
    const auto cmin = in.number(r, "CMin"), cmax = in.number(r, "CMax");
    const bool curve_row = x && y, band_row = x && tmin && tmax && cmin && cmax;
    if (it == cats.end()) {
      if (!curve_row && !band_row) continue;
      it = cats.insert(cats.end(), Category{key, {}, {}, {false, false}, false});
    }
    if (curve_row) {
      const std::string treatment = in.text(r, "Treatment");
      if (std::find(treatments.begin(), treatments.end(), treatment) == treatments.end()) treatments.push_back(treatment);
      const int side = treatment == treatments.front() ? 0 : 1;
      if (!it->open_curve[side]) {
        const Rgb c = side == 0 ? style::treated_color() : style::control_color();
        it->curves[side].push_back({treatment, c, side == 1, {}});
        it->open_curve[side] = true;
      }
      it->curves[side].back().points.push_back({*x, *y});
      data.add(*x);
    } else if (band_row) {
      if (!it->open_area) {
        it->areas[0].push_back({style::kTreatedAhead, style::tint(style::treated_color(), kBandShare), {}});
        it->areas[1].push_back({style::kControlAhead, style::tint(style::control_color(), kBandShare), {}});
        it->open_area = true;
      }
      it->areas[0].back().vertices.push_back({*x, *tmin, *tmax});
      it->areas[1].back().vertices.push_back({*x, *cmin, *cmax});
    } else {
      // A row without values ends the curves and the band of its category.
      it->open_curve[0] = it->open_curve[1] = false;
      it->open_area = false;
    }
  }

  // Panels hold a few cells; larger requests are cut so the page stays drawable.
  const int nrow = clamped_int(in.dyn_number("_NRow").value_or(1), 1, 8);
  const int ncol = clamped_int(in.dyn_number("_NCol").value_or(1), 1, 8);
  const size_t per_panel = static_cast<size_t>(nrow * ncol);
  const size_t panel = static_cast<size_t>(clamped_int(in.dyn_number("_PanelNum").value_or(1), 1, 1 << 20));
  for (size_t i = (panel - 1) * per_panel; i < cats.size() && i < panel * per_panel; ++i) {
    Category &c = cats[i];
    Cell cell;
    cell.title = c.key;
    cell.value = value_axis(in, data, in.dyn_text("_XLabel"));
    // A little room below 0 and above 100, so curves along them stay off the frame.
    cell.other.lo = -3;
    cell.other.hi = 103;
    cell.other.label = style::kCumulativeAxis;
    cell.other.grid = true;
    for (double p : {0, 25, 50, 75, 100}) cell.other.ticks.push_back({p, std::to_string(static_cast<int>(p))});
    for (int side = 0; side < 2; ++side) {
      for (StepArea &a : c.areas[side]) cell.areas.push_back(std::move(a));
    }
    // The control curve first, so the treated curve shows where they coincide.
    for (int side = 1; side >= 0; --side) {
      for (StepCurve &s : c.curves[side]) cell.curves.push_back(std::move(s));
    }
    scene.cells.push_back(std::move(cell));
  }
  // The page holds the cells this panel shows, each as large as in a full panel.
  const int shown = std::max(1, static_cast<int>(scene.cells.size()));
  scene.cols = std::min(ncol, shown);
  scene.rows = std::min(nrow, (shown + scene.cols - 1) / scene.cols);
  scene.width = std::max(640.0, 40 + 320.0 * scene.cols);
  scene.height = std::max(330.0, 90 + 250.0 * scene.rows);
  for (size_t side = 0; side < treatments.size() && side < 2; ++side) {
    scene.legend.push_back(legend_line(treatments[side], side == 0 ? style::treated_color() : style::control_color(), side == 1));
  }
  scene.legend.push_back(legend_swatch(style::kTreatedAhead, style::tint(style::treated_color(), kBandShare)));
  scene.legend.push_back(legend_swatch(style::kControlAhead, style::tint(style::control_color(), kBandShare)));
  return scene;
}

}  // namespace zuv::graphics
