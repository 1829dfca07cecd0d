// CDFPlot and StrataCDFPlot: per sample group (Obs) or stratum (Stratum) a cell with the step
// curves of the treated and control units and the band between them, shaded by which group is
// ahead. A render shows the cells of its panel: _NRow x _NCol of them, panel _PanelNum.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "zuv/graphics/page_path.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {
namespace {

// Cells are never larger than this (the page rules below), so lines thinned in data units to
// kDataThinning of them stay that close on any page.
constexpr double kMaxCellWidth = 640, kMaxCellHeight = 340;  // points
constexpr double kDataThinning = 0.01;                       // points
constexpr double kPercentLo = -3, kPercentHi = 103;

// A line being made from rows: its vertices go through a PagePath in data units, which drops
// repeats and straight runs and thins a long line.
class Line {
 public:
  Line(size_t given, double x_scale, double y_scale) : path_(given, kDataThinning, x_scale, y_scale) {}
  void add(double v, double c) { path_.add({v, c}); }
  std::vector<Point> finish() {
    std::vector<Point> points;
    for (const PagePoint &p : path_.finish()) points.push_back({p.x, p.y});
    return points;
  }

 private:
  PagePath path_;
};

struct Category {
  std::string key;
  std::vector<StepCurve> curves[2];  // treated, control: one curve per run of rows
  std::vector<StepArea> areas[2];    // treated ahead, control ahead
  // The open curve of each side (with its last step), and the open band's four lines: of each
  // area the upper and the lower.
  std::optional<Line> curve[2];
  Point last[2];
  std::optional<Line> band[2][2];

  void close_curve(int side) {
    if (curve[side]) curves[side].back().points = curve[side]->finish();
    curve[side].reset();
  }
  void close_band() {
    for (int a = 0; a < 2; ++a) {
      if (!band[a][0]) continue;
      areas[a].back().upper = band[a][0]->finish();
      areas[a].back().lower = band[a][1]->finish();
      band[a][0].reset();
      band[a][1].reset();
    }
  }
};

constexpr double kBandShare = 0.3;

}  // namespace

Scene cdf_scene(const GraphInput &in, bool strata) {
  Scene scene;
  scene.title = scene_title(in);
  const GraphInput::Column key_column = in.column(strata ? "Stratum" : "Obs"),
                           treatment_column = in.column("Treatment");
  const GraphInput::Column xc = in.column("XVal"), yc = in.column("YVal");
  const GraphInput::Column tminc = in.column("TMin"), tmaxc = in.column("TMax");
  const GraphInput::Column cminc = in.column("CMin"), cmaxc = in.column("CMax");
  // A stratum numbered 0 stands for no stratum at all.
  const std::string no_stratum = style::stratum_label(0);

  // Panels hold a few cells; larger requests are cut so the page stays drawable.
  const int nrow = clamped_int(in.dyn_number("_NRow").value_or(1), 1, 8);
  const int ncol = clamped_int(in.dyn_number("_NCol").value_or(1), 1, 8);
  const size_t per_panel = static_cast<size_t>(nrow * ncol);
  const size_t panel = static_cast<size_t>(clamped_int(in.dyn_number("_PanelNum").value_or(1), 1, 1 << 20));
  const size_t first = (panel - 1) * per_panel, end = panel * per_panel;  // the categories shown

  // The category of each row, in the order the rows bring them (a row without values does not
  // bring one), and how many rows each has: as many vertices as its lines can get, which says
  // whether a line is long enough to be thinned.
  std::vector<std::string> keys;
  std::vector<size_t> rows_of;
  size_t at = 0;  // the category of the row before, where the next row mostly is too
  const auto category = [&](size_t r, bool has_values) -> size_t {
    const std::string_view key = in.text(r, key_column);
    if (strata && key == no_stratum) return keys.size() + 1;
    if (at >= keys.size() || keys[at] != key) {
      at = static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
      if (at == keys.size()) {
        if (!has_values) return keys.size() + 1;
        keys.emplace_back(key);
        rows_of.push_back(0);
      }
    }
    return at;
  };
  const auto has_values = [&](size_t r) {
    return in.number(r, xc) && (in.number(r, yc) || (in.number(r, tminc) && in.number(r, tmaxc) &&
                                                     in.number(r, cminc) && in.number(r, cmaxc)));
  };
  for (size_t r = 0; r < in.rows(); ++r) {
    const size_t k = category(r, has_values(r));
    if (k < keys.size()) ++rows_of[k];
  }

  std::vector<Category> cats(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) cats[k].key = keys[k];
  std::vector<std::string> treatments;  // the treated text first, as the rows send them
  Extent data;
  const std::optional<double> xmin = in.dyn_number("_XMin"), xmax = in.dyn_number("_XMax");
  const double x_scale = xmin && xmax ? kMaxCellWidth / (*xmax - *xmin) : NAN;
  const double y_scale = kMaxCellHeight / (kPercentHi - kPercentLo);
  at = 0;
  for (size_t r = 0; r < in.rows(); ++r) {
    const auto x = in.number(r, xc), y = in.number(r, yc);
    const auto tmin = in.number(r, tminc), tmax = in.number(r, tmaxc);
    const auto cmin = in.number(r, cminc), cmax = in.number(r, cmaxc);
    const bool curve_row = x && y, band_row = x && tmin && tmax && cmin && cmax;
    const size_t k = category(r, curve_row || band_row);
    if (k >= cats.size()) continue;
    Category &c = cats[k];
    const size_t rows_left = rows_of[k]--;
    std::string_view treatment;
    if (curve_row) {
      treatment = in.text(r, treatment_column);
      if (std::find(treatments.begin(), treatments.end(), treatment) == treatments.end())
        treatments.emplace_back(treatment);
      data.add(*x);
    }
    // Categories other panels show count only for the treatments and the value axis.
    if (k < first || k >= end) continue;
    if (curve_row) {
      const int side = treatment == treatments.front() ? 0 : 1;
      if (!c.curve[side]) {
        const Rgb color = side == 0 ? style::treated_color() : style::control_color();
        c.curves[side].push_back({std::string(treatment), color, side == 1, {}});
        c.curve[side].emplace(2 * rows_left, x_scale, y_scale);
      } else {
        // Across at the last percent, then up: tied values make one rise.
        c.curve[side]->add(*x, c.last[side].c);
      }
      c.curve[side]->add(*x, *y);
      c.last[side] = {*x, *y};
    } else if (band_row) {
      if (!c.band[0][0]) {
        c.areas[0].push_back({style::kTreatedAhead, style::tint(style::treated_color(), kBandShare), {}, {}});
        c.areas[1].push_back({style::kControlAhead, style::tint(style::control_color(), kBandShare), {}, {}});
        for (auto &area : c.band) {
          for (auto &line : area) line.emplace(rows_left, x_scale, y_scale);
        }
      }
      c.band[0][0]->add(*x, *tmax);
      c.band[0][1]->add(*x, *tmin);
      c.band[1][0]->add(*x, *cmax);
      c.band[1][1]->add(*x, *cmin);
    } else {
      // A row without values ends the curves and the band of its category.
      c.close_curve(0);
      c.close_curve(1);
      c.close_band();
    }
  }
  for (Category &c : cats) {
    c.close_curve(0);
    c.close_curve(1);
    c.close_band();
  }

  for (size_t i = first; i < cats.size() && i < end; ++i) {
    Category &c = cats[i];
    Cell cell;
    cell.title = c.key;
    cell.value = value_axis(in, data, in.dyn_text("_XLabel"));
    // A little room below 0 and above 100, so curves along them stay off the frame.
    cell.other.lo = kPercentLo;
    cell.other.hi = kPercentHi;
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
    scene.legend.push_back(
        legend_line(treatments[side], side == 0 ? style::treated_color() : style::control_color(), side == 1));
  }
  scene.legend.push_back(legend_swatch(style::kTreatedAhead, style::tint(style::treated_color(), kBandShare)));
  scene.legend.push_back(legend_swatch(style::kControlAhead, style::tint(style::control_color(), kBandShare)));
  return scene;
}

}  // namespace zuv::graphics
