// Where everything of a scene goes on the page: the plot rectangle of each cell and the map
// from data coordinates to points. The layout is computed once, with unhinted text metrics,
// so the SVG and the PNG of a scene put every mark at the same place.
#pragma once

#include <string>
#include <vector>

#include "zuv/graphics/scene.h"

namespace zuv::graphics {

struct Frame {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// The data-to-points map of one cell.
class Transform {
 public:
  Transform(const Cell &cell, const Frame &plot);
  double x(double v, double c) const { return value_vertical_ ? along_other(c) : along_value(v); }
  double y(double v, double c) const { return value_vertical_ ? along_value(v) : along_other(c); }
  // Positions are kept within a range cairo can take, however far off the page a value lies.
  // The coordinate along each axis's own direction (x for a horizontal axis, y for a vertical one).
  double along_value(double v) const;
  double along_other(double c) const;
  bool value_vertical() const { return value_vertical_; }

 private:
  bool value_vertical_;
  Frame plot_;
  double vlo_, vhi_, clo_, chi_;
  bool c_reversed_;
};

struct CellLayout {
  Frame area;  // the whole cell
  Frame plot;  // inside the axes
  double title_y = 0;
  // Category labels across the page that would run into each other are set upright.
  bool upright_ticks = false;
  double tick_depth = 0;  // how far the labels of the horizontal axis reach below its ticks
};

struct LegendItemLayout {
  double x = 0, y = 0;  // the glyph's centre; the text starts to its right
};

struct SceneLayout {
  double title_y = 0;
  std::vector<CellLayout> cells;
  std::vector<LegendItemLayout> legend;
};

// An axis whose limits cannot be drawn (not finite, or not increasing) gets usable ones.
void make_drawable(Axis &axis);

// Lays a scene out; the scene's axes must be drawable (make_drawable).
SceneLayout lay_out(const Scene &scene);

// Text metrics shared by the layout and the drawing.
struct TextStyle {
  double size;
  bool bold;
};
inline constexpr TextStyle kTitleText{14, true};
inline constexpr TextStyle kCellTitleText{11.5, true};
inline constexpr TextStyle kAxisLabelText{11, false};
inline constexpr TextStyle kTickText{9.5, false};
inline constexpr TextStyle kLegendText{10, false};
inline constexpr const char *kFontFamily = "DejaVu Sans";

double text_width(const std::string &text, TextStyle style);

// Which ticks of an axis are labelled: every k-th, so labels do not run into each other.
size_t tick_label_step(const Axis &axis, bool horizontal, double length);

}  // namespace zuv::graphics
