// CloudPlot, StrataCloudPlot and WgtCloudPlot: every unit as a point. The column of a unit
// (XVal: 2 control, 4 treated; or its stratum) is a category, spread by a jitter that depends
// only on the observation; the value is whichever of YVal1, YVal2, YVal3 the row fills. In
// these data objects _XLabel names the category axis and _YLabel the value axis. Each row's
// point goes into its series as it comes.
#include <cmath>
#include <cstdio>

#include "zuv/graphics/scene_feed.h"
#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"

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

// One series of points: the rows whose value is in its column, each at its column's place and
// spread across it.
struct PointSeries {
  int column = -1;
  MarkerSeries marks;
  Extent extent;
};

// The points of the series in the row order, then what the render adds.
class PointsFeed : public SceneFeed {
 public:
  void add(const GraphRowView &row) override {
    const std::optional<double> place = row_number(row, place_);
    if (place && counts(*place)) {
      for (PointSeries &s : series_) {
        const std::optional<double> v = row_number(row, s.column);
        if (!v) continue;
        s.marks.points.push_back({*v, *place + offset(s) + jitter(row_, *v, spread_)});
        s.extent.add(*v);
      }
    }
    ++row_;
  }

 protected:
  PointsFeed(const GraphDataSet &data, double spread) : place_(column_index(data, "XVal")), spread_(spread) {}
  void add_series(const GraphDataSet &data, const char *column, std::string name, MarkerStyle style) {
    series_.push_back({column_index(data, column), {std::move(name), style, {}}, {}});
  }
  // Whether a row at this place is drawn, and how far its series sits from the place.
  virtual bool counts(double) const { return true; }
  virtual double offset(const PointSeries &) const { return 0; }
  // The series that have points, into the cell and the legend, the first `series` of them.
  void put_series(Scene &scene, Cell &cell, Extent &data, size_t series) const {
    for (size_t i = 0; i < series && i < series_.size(); ++i) {
      const PointSeries &s = series_[i];
      if (s.marks.points.empty()) continue;
      scene.legend.push_back(legend_marker(s.marks.name, s.marks.style));
      cell.series.push_back(s.marks);
      if (s.extent.any) {
        data.add(s.extent.lo);
        data.add(s.extent.hi);
      }
    }
  }
  std::vector<PointSeries> series_;

 private:
  int place_;
  double spread_;
  size_t row_ = 0;
};

// CloudPlot and WgtCloudPlot: the treatment columns, a series per status.
class ColumnCloudFeed final : public PointsFeed {
 public:
  ColumnCloudFeed(const GraphDataSet &data, bool weights) : PointsFeed(data, kColumnSpread), weights_(weights) {
    add_series(data, "YVal1", style::kOutsideRegion, style::outside_region_marker());
    add_series(data, "YVal2", style::kInsideRegion, style::inside_region_marker());
    if (!weights) add_series(data, "YVal3", style::kMatchedUnits, style::matched_marker());
  }
  std::string_view graphics_template() const override { return weights_ ? "WgtCloudPlot" : "CloudPlot"; }
  Scene scene(const GraphInput &in) override;

 private:
  bool weights_;
};

std::string reference_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.4g", style::kWeightReference, v);
  return buf;
}

Scene ColumnCloudFeed::scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  Cell cell;
  Extent data;
  // Matched units are shown unless _Match says otherwise.
  put_series(scene, cell, data, weights_ || in.dyn_flag("_Match", true) ? 3 : 2);
  cell.value_vertical = vertical;
  cell.other = treatment_axis(in);
  cell.other.reversed = !vertical;
  cell.value = value_axis(in, data, in.dyn_text("_YLabel"));
  scene.width = vertical ? 560 : 640;
  scene.height = vertical ? 520 : 380;
  if (weights_) {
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
  }
  scene.cells.push_back(std::move(cell));
  return scene;
}

// StrataCloudPlot: a column per stratum (XVal), treated units (YVal1) to one side of its centre
// and control units (YVal2) to the other; strata beyond _YEnd are not drawn.
class StrataCloudFeed final : public PointsFeed {
 public:
  explicit StrataCloudFeed(const std::shared_ptr<GraphDataSet> &data) : PointsFeed(*data, 0.28) {
    add_series(*data, "YVal1", style::catalog_text(80), {Shape::circle, style::treated_color(), true, 2.6});
    add_series(*data, "YVal2", style::catalog_text(81), {Shape::circle, style::control_color(), false, 2.6});
    GraphNode alone;
    alone.data.push_back(data);
    shown_ = GraphInput(alone, nullptr).dyn_number("_YEnd");
  }
  std::string_view graphics_template() const override { return "StrataCloudPlot"; }
  Scene scene(const GraphInput &in) override;

 private:
  bool counts(double stratum) const override { return !shown_ || std::round(stratum) <= *shown_ + 0.5; }
  double offset(const PointSeries &s) const override { return &s == &series_.front() ? 0.18 : -0.18; }
  std::optional<double> shown_;  // the strata the axis shows
};

Scene StrataCloudFeed::scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  Cell cell = oriented_cell(vertical);
  Extent data;
  put_series(scene, cell, data, 2);
  cell.value = value_axis(in, data, in.dyn_text("_YLabel"));
  cell.other = category_axis(in, in.dyn_list("_YTicks"), in.dyn_text("_XLabel"));
  cell.other.reversed = !vertical;
  size_for_categories(scene, cell.other.ticks.size(), vertical);
  scene.cells.push_back(std::move(cell));
  return scene;
}

}  // namespace

std::shared_ptr<SceneFeed> cloud_feed(const std::shared_ptr<GraphDataSet> &data) {
  return std::make_shared<ColumnCloudFeed>(*data, false);
}
std::shared_ptr<SceneFeed> weight_cloud_feed(const std::shared_ptr<GraphDataSet> &data) {
  return std::make_shared<ColumnCloudFeed>(*data, true);
}
std::shared_ptr<SceneFeed> strata_cloud_feed(const std::shared_ptr<GraphDataSet> &data) {
  return std::make_shared<StrataCloudFeed>(data);
}

}  // namespace zuv::graphics
