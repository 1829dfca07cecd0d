// CDFPlot and StrataCDFPlot: per sample group (Obs) or stratum (Stratum) a cell with the step
// curves of the treated and control units and the band between them, shaded by which group is
// ahead. A render shows the cells of its panel: _NRow x _NCol of them, panel _PanelNum. The rows
// go into the lines as they come; a line of thousands of vertices is thinned to the page's
// resolution as it grows, so a curve of a million values holds a few thousand.
#include <algorithm>
#include <cmath>
#include <optional>

#include "zuv/graphics/page_path.h"
#include "zuv/graphics/scene_feed.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"

namespace zuv::graphics {
namespace {

// Cells are never larger than this (the page rules below), so lines thinned in data units to
// kDataThinning of them stay that close on any page.
constexpr double kMaxCellWidth = 640, kMaxCellHeight = 340;  // points
constexpr double kDataThinning = 0.01;                       // points
constexpr double kPercentLo = -3, kPercentHi = 103;

// A line being made from rows: its vertices go through a PagePath in data units, which drops
// repeats and straight runs and thins a long line. Once a line is long enough to be thinned, a
// vertex within kDataThinning (in each direction) of the last one handed on waits: only the
// last of such a run goes on, with the vertex that leaves the square. The line drawn runs
// within the square's diagonal of every vertex dropped, and the sleeve sees a few vertices per
// page step instead of every row's.
class Line {
 public:
  Line(double x_scale, double y_scale)
      : path_(PagePath::of_unknown_length(kDataThinning, x_scale, y_scale)),
        near_x_(kDataThinning / x_scale),
        near_y_(kDataThinning / y_scale) {}
  void add(double v, double c) {
    if (given_ > kDetailVertices && std::fabs(v - kept_.x) <= near_x_ && std::fabs(c - kept_.y) <= near_y_) {
      waiting_ = {v, c};
      has_waiting_ = true;
      return;
    }
    ++given_;
    if (has_waiting_) path_.add(waiting_);
    has_waiting_ = false;
    kept_ = {v, c};
    path_.add(kept_);
  }
  std::vector<Point> finish() {
    if (has_waiting_) path_.add(waiting_);
    has_waiting_ = false;
    std::vector<Point> points;
    for (const PagePoint &p : path_.finish()) points.push_back({p.x, p.y});
    return points;
  }

 private:
  PagePath path_;
  double near_x_, near_y_;  // data units; not a number (nothing waits) without a scale
  size_t given_ = 0;
  PagePoint kept_, waiting_;
  bool has_waiting_ = false;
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
  void close() {
    close_curve(0);
    close_curve(1);
    close_band();
  }
};

constexpr double kBandShare = 0.3;

class CdfFeed final : public SceneFeed {
 public:
  CdfFeed(const std::shared_ptr<GraphDataSet> &data, bool strata)
      : strata_(strata),
        key_(column_index(*data, strata ? "Stratum" : "Obs")),
        treatment_(column_index(*data, "Treatment")),
        x_(column_index(*data, "XVal")),
        y_(column_index(*data, "YVal")),
        tmin_(column_index(*data, "TMin")),
        tmax_(column_index(*data, "TMax")),
        cmin_(column_index(*data, "CMin")),
        cmax_(column_index(*data, "CMax")),
        no_stratum_(style::stratum_label(0)) {
    GraphNode alone;
    alone.data.push_back(data);
    const GraphInput in(alone, nullptr);
    const std::optional<double> xmin = in.dyn_number("_XMin"), xmax = in.dyn_number("_XMax");
    x_scale_ = xmin && xmax ? kMaxCellWidth / (*xmax - *xmin) : NAN;
    y_scale_ = kMaxCellHeight / (kPercentHi - kPercentLo);
  }

  std::string_view graphics_template() const override { return strata_ ? "StrataCDFPlot" : "CDFPlot"; }
  void add(const GraphRowView &row) override;
  Scene scene(const GraphInput &in) override;

 private:
  // The category of a row, in the order the rows bring them (a row without values does not
  // bring one); past the end for none.
  size_t category(std::string_view key, bool has_values);

  bool strata_;
  int key_, treatment_, x_, y_, tmin_, tmax_, cmin_, cmax_;
  std::string no_stratum_;  // a stratum numbered 0 stands for no stratum at all
  double x_scale_, y_scale_;
  std::vector<Category> cats_;
  size_t at_ = 0;                        // the category of the row before, where the next row mostly is too
  std::vector<std::string> treatments_;  // the treated text first, as the rows send them
  // The versions of the texts of the row before (GraphRowView::text_version): while they stay,
  // the row's category is at_ (when known_key_) and its treatment's side side_.
  uint64_t key_version_ = 0, treatment_version_ = 0;
  bool known_key_ = false;
  int side_ = 0;
  Extent data_;
};

size_t CdfFeed::category(std::string_view key, bool has_values) {
  if (strata_ && key == no_stratum_) return cats_.size() + 1;
  if (at_ >= cats_.size() || cats_[at_].key != key) {
    at_ = static_cast<size_t>(
        std::find_if(cats_.begin(), cats_.end(), [&](const Category &c) { return c.key == key; }) - cats_.begin());
    if (at_ == cats_.size()) {
      if (!has_values) return cats_.size() + 1;
      cats_.emplace_back().key = key;
    }
  }
  return at_;
}

void CdfFeed::add(const GraphRowView &row) {
  const auto x = row_number(row, x_), y = row_number(row, y_);
  const auto tmin = row_number(row, tmin_), tmax = row_number(row, tmax_);
  const auto cmin = row_number(row, cmin_), cmax = row_number(row, cmax_);
  const bool curve_row = x && y, band_row = x && tmin && tmax && cmin && cmax;
  // Rows come in runs of one category and one treatment: their texts are looked up when they
  // change.
  const uint64_t key_version = text_version(row, key_);
  size_t k = cats_.size();
  if (key_version == key_version_ && known_key_) {
    k = at_;
  } else {
    k = category(row_text(row, key_), curve_row || band_row);
    known_key_ = k < cats_.size();
    key_version_ = key_version;
  }
  if (k >= cats_.size()) return;
  Category &c = cats_[k];
  if (curve_row) {
    const uint64_t treatment_version = text_version(row, treatment_);
    if (treatment_version != treatment_version_ || treatments_.empty()) {
      const std::string_view treatment = row_text(row, treatment_);
      if (std::find(treatments_.begin(), treatments_.end(), treatment) == treatments_.end())
        treatments_.emplace_back(treatment);
      side_ = treatment == treatments_.front() ? 0 : 1;
      treatment_version_ = treatment_version;
    }
    data_.add(*x);
    const int side = side_;
    if (!c.curve[side]) {
      const std::string_view treatment = row_text(row, treatment_);
      const Rgb color = side == 0 ? style::treated_color() : style::control_color();
      c.curves[side].push_back({std::string(treatment), color, side == 1, {}});
      c.curve[side].emplace(x_scale_, y_scale_);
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
        for (auto &line : area) line.emplace(x_scale_, y_scale_);
      }
    }
    c.band[0][0]->add(*x, *tmax);
    c.band[0][1]->add(*x, *tmin);
    c.band[1][0]->add(*x, *cmax);
    c.band[1][1]->add(*x, *cmin);
  } else {
    c.close();  // a row without values ends the curves and the band of its category
  }
}

Scene CdfFeed::scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  // Panels hold a few cells; larger requests are cut so the page stays drawable.
  const int nrow = clamped_int(in.dyn_number("_NRow").value_or(1), 1, 8);
  const int ncol = clamped_int(in.dyn_number("_NCol").value_or(1), 1, 8);
  const size_t per_panel = static_cast<size_t>(nrow * ncol);
  const size_t panel = static_cast<size_t>(clamped_int(in.dyn_number("_PanelNum").value_or(1), 1, 1 << 20));
  const size_t first = (panel - 1) * per_panel, end = panel * per_panel;  // the categories shown

  for (size_t i = first; i < cats_.size() && i < end; ++i) {
    Category &c = cats_[i];
    c.close();
    Cell cell;
    cell.title = c.key;
    cell.value = value_axis(in, data_, in.dyn_text("_XLabel"));
    // A little room below 0 and above 100, so curves along them stay off the frame.
    cell.other.lo = kPercentLo;
    cell.other.hi = kPercentHi;
    cell.other.label = style::kCumulativeAxis;
    cell.other.grid = true;
    for (double p : {0, 25, 50, 75, 100}) cell.other.ticks.push_back({p, std::to_string(static_cast<int>(p))});
    for (int side = 0; side < 2; ++side)
      cell.areas.insert(cell.areas.end(), c.areas[side].begin(), c.areas[side].end());
    // The control curve first, so the treated curve shows where they coincide.
    for (int side = 1; side >= 0; --side)
      cell.curves.insert(cell.curves.end(), c.curves[side].begin(), c.curves[side].end());
    scene.cells.push_back(std::move(cell));
  }
  // The page holds the cells this panel shows, each as large as in a full panel.
  const int shown = std::max(1, static_cast<int>(scene.cells.size()));
  scene.cols = std::min(ncol, shown);
  scene.rows = std::min(nrow, (shown + scene.cols - 1) / scene.cols);
  scene.width = std::max(640.0, 40 + 320.0 * scene.cols);
  scene.height = std::max(330.0, 90 + 250.0 * scene.rows);
  for (size_t side = 0; side < treatments_.size() && side < 2; ++side) {
    scene.legend.push_back(
        legend_line(treatments_[side], side == 0 ? style::treated_color() : style::control_color(), side == 1));
  }
  scene.legend.push_back(legend_swatch(style::kTreatedAhead, style::tint(style::treated_color(), kBandShare)));
  scene.legend.push_back(legend_swatch(style::kControlAhead, style::tint(style::control_color(), kBandShare)));
  return scene;
}

}  // namespace

std::shared_ptr<SceneFeed> cdf_feed(const std::shared_ptr<GraphDataSet> &data, bool strata) {
  return std::make_shared<CdfFeed>(data, strata);
}

}  // namespace zuv::graphics
