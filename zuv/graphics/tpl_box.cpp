// BoxPlot and StrataBoxPlot: one box per distinct YVal (a sample group or stratum, the treated
// box above its centre and the control box below), from the weighted values XVal with the
// weights XFrq x XWgt.
#include <cmath>
#include <map>

#include "zuv/graphics/box_values.h"
#include "zuv/graphics/scene_feed.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"

namespace zuv::graphics {
namespace {

class BoxFeed final : public SceneFeed {
 public:
  BoxFeed(const GraphDataSet &data, bool strata)
      : strata_(strata),
        pos_(column_index(data, "YVal")),
        x_(column_index(data, "XVal")),
        response_(column_index(data, "Response")),
        freq_(column_index(data, "XFrq")),
        weight_(column_index(data, "XWgt")) {}

  std::string_view graphics_template() const override { return strata_ ? "StrataBoxPlot" : "BoxPlot"; }

  void add(const GraphRowView &row) override {
    const auto pos = row_number(row, pos_), x = row_number(row, x_);
    if (!pos || !x) return;
    const double f = freq_ >= 0 ? row_number(row, freq_).value_or(NAN) : 1;
    const double w = weight_ >= 0 ? row_number(row, weight_).value_or(NAN) : 1;
    if (g_ == nullptr || g_pos_ != *pos) {
      g_ = &groups_[*pos];
      g_pos_ = *pos;
    }
    if (g_->response.empty()) g_->response = row_text(row, response_);
    g_->values.add(*x, f * w);
    if (std::isfinite(f * w) && f * w > 0) g_->extent.add(*x);
  }

  Scene scene(const GraphInput &in) override;

 private:
  struct Group {
    std::string response;
    BoxValues values;  // until the first render takes its statistics
    bool has_stats = false;
    std::optional<BoxStats> stats;  // none when no value counts
    Extent extent;                  // of the values that count
  };
  bool strata_;
  int pos_, x_, response_, freq_, weight_;
  std::map<double, Group> groups_;
  Group *g_ = nullptr;  // the group of the row before, where the next row mostly is too
  double g_pos_ = 0;
};

Scene BoxFeed::scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  const std::optional<double> shown = in.dyn_number("_YEnd");
  // Strata beyond those the axis shows are not drawn.
  const auto drawn = [&](double pos) { return !strata_ || !shown || std::round(pos) <= *shown + 0.5; };
  Extent data;
  for (const auto &[pos, group] : groups_) {
    if (!drawn(pos) || !group.extent.any) continue;
    data.add(group.extent.lo);
    data.add(group.extent.hi);
  }

  Cell cell = oriented_cell(vertical);
  cell.value = value_axis(in, data, in.dyn_text("_XLabel"));
  cell.other = category_axis(in, in.dyn_list("_YTicks"), in.dyn_text("_YLabel"));
  cell.other.reversed = !vertical;
  size_for_categories(scene, cell.other.ticks.size(), vertical);

  std::string treated_text, control_text;
  for (auto &[pos, group] : groups_) {
    if (!drawn(pos)) continue;
    // Once for every render: the values, millions at a study's size, go as soon as the box has
    // its statistics, while the graphs after it are still read and drawn.
    if (!group.has_stats) {
      group.stats = group.values.take_stats();
      group.has_stats = true;
    }
    std::optional<BoxStats> stats = group.stats;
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

}  // namespace

std::shared_ptr<SceneFeed> box_feed(const std::shared_ptr<GraphDataSet> &data, bool strata) {
  return std::make_shared<BoxFeed>(*data, strata);
}

}  // namespace zuv::graphics
