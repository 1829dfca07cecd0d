/*
 * Divides a page from the outside in: the title takes its height at the top, the legend rows
 * theirs at the foot, and the grid of cells shares what lies between. Each cell then gives up room
 * for its title, axis labels and tick labels, and the rest is its plot. Transform maps data values
 * into that plot. Axes must go through make_drawable first, because both the layout and the maps
 * divide by the width of an axis's range.
 */
#include "zuv/graphics/layout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "zuv/graphics/text.h"

namespace zuv::graphics {
namespace {

constexpr double kMargin = 12;
constexpr double kGap = 6;
constexpr double kTickLength = 4;
constexpr double kLegendRow = 16;
constexpr double kLegendGlyph = 18;
constexpr double kLegendSpacing = 18;
constexpr double kUprightLimit = 150;  // longer category labels are thinned rather than set upright

double label_height(TextStyle style) { return style.size * 1.35; }

// Counts the labels that thinning will leave out too, so the room reserved does not depend on the
// step chosen later.
double widest_tick(const Axis &axis) {
  double w = 0;
  for (const Tick &t : axis.ticks) w = std::max(w, text_width(t.label, kTickText));
  return w;
}

double legend_item_width(const LegendEntry &e) {
  return kLegendGlyph + 5 + text_width(e.text, kLegendText) + kLegendSpacing;
}

}  // namespace

double text_width(const std::string &text, TextStyle style) { return measured_width(drawable_text(text), style); }

// Copies the limits and the plot, so the map does not need the cell afterwards.
Transform::Transform(const Cell &cell, const Frame &plot)
    : value_vertical_(cell.value_vertical),
      plot_(plot),
      vlo_(cell.value.lo),
      vhi_(cell.value.hi),
      clo_(cell.other.lo),
      chi_(cell.other.hi),
      c_reversed_(cell.other.reversed) {}

namespace {

// NaN is handled first because std::clamp would hand it back unchanged; infinities end at the
// nearer limit.
double on_page(double p) { return std::isnan(p) ? -1e5 : std::clamp(p, -1e5, 1e5); }

}  // namespace

// Page y grows downwards, so a vertical axis is measured up from the bottom: with limits 0 to 10,
// bottom 200 and height 100, the value 2.5 lands at 175.
double Transform::along_value(double v) const {
  const double t = (v - vlo_) / (vhi_ - vlo_);
  return on_page(value_vertical_ ? plot_.bottom() - t * plot_.height : plot_.left + t * plot_.width);
}

double Transform::along_other(double c) const {
  double t = (c - clo_) / (chi_ - clo_);
  if (c_reversed_) t = 1 - t;
  // The other axis runs up when it is vertical, across when it is horizontal.
  return on_page(value_vertical_ ? plot_.left + t * plot_.width : plot_.bottom() - t * plot_.height);
}

void make_drawable(Axis &axis) {
  const bool lo_ok = std::isfinite(axis.lo), hi_ok = std::isfinite(axis.hi);
  if (!lo_ok && !hi_ok) {
    axis.lo = 0;
    axis.hi = 1;
  } else if (!lo_ok) {
    // One bad limit is set a unit from the good one: an upper limit of 7 alone gives 6 to 7.
    axis.lo = axis.hi - 1;
  } else if (!hi_ok) {
    axis.hi = axis.lo + 1;
  }
  if (axis.hi < axis.lo) std::swap(axis.lo, axis.hi);
  // A range whose width is not a finite number cannot be mapped to the page.
  axis.lo = std::max(axis.lo, -1e300);
  axis.hi = std::min(axis.hi, 1e300);
  // A range of no real width would make the maps divide by about zero. It is widened by 5% of its
  // lower limit, at least 0.5, on both sides: 100 to 100 becomes 95 to 105, and 0 to 0 becomes
  // -0.5 to 0.5.
  if (axis.hi - axis.lo <= 1e-12 * std::max(1.0, std::fabs(axis.lo))) {
    const double pad = std::max(0.5, std::fabs(axis.lo) * 0.05);
    axis.lo -= pad;
    axis.hi += pad;
  }
  // Runs after the limits are final. The slack keeps an end tick that rounding has put just
  // outside the range.
  std::erase_if(axis.ticks, [&](const Tick &t) {
    return !std::isfinite(t.at) || t.at < axis.lo - 1e-9 * (axis.hi - axis.lo) ||
           t.at > axis.hi + 1e-9 * (axis.hi - axis.lo);
  });
}

// Compares the room the largest label needs with the closest pair of ticks. Ticks 30 points apart
// with labels needing 70 give a step of 3; ticks at the same place, or no length at all, give the
// tick count.
size_t tick_label_step(const Axis &axis, bool horizontal, double length) {
  if (axis.ticks.size() < 2) return 1;
  double need = 0;
  for (const Tick &t : axis.ticks) {
    need = std::max(need, horizontal ? text_width(t.label, kTickText) + 6 : label_height(kTickText));
  }
  double spacing = length;
  for (size_t i = 1; i < axis.ticks.size(); ++i) {
    spacing = std::min(spacing, std::fabs(axis.ticks[i].at - axis.ticks[i - 1].at) / (axis.hi - axis.lo) * length);
  }
  if (spacing <= 0) return axis.ticks.size();
  const double step = std::ceil(need / spacing);
  // Compared as a double first, since a tiny spacing can give a step too large to convert to
  // size_t.
  return step >= static_cast<double>(axis.ticks.size()) ? axis.ticks.size()
                                                        : std::max<size_t>(1, static_cast<size_t>(step));
}

SceneLayout lay_out(const Scene &scene) {
  SceneLayout out;
  double top = kMargin;
  if (!scene.title.empty()) {
    out.title_y = top + kTitleText.size;
    top += label_height(kTitleText) + kGap;
  }

  // The legend: entries in rows, each row centred, at the foot of the page.
  std::vector<std::vector<size_t>> rows;
  const double room = scene.width - 2 * kMargin;
  double used = 0;
  for (size_t i = 0; i < scene.legend.size(); ++i) {
    const double w = legend_item_width(scene.legend[i]);
    // An entry wider than the page still gets a row, alone.
    if (rows.empty() || (used + w > room && !rows.back().empty())) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    used += w;
  }
  const double legend_height = rows.empty() ? 0 : rows.size() * kLegendRow + kGap;
  out.legend.resize(scene.legend.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    double width = 0;
    for (size_t i : rows[r]) width += legend_item_width(scene.legend[i]);
    // The last entry's trailing space is no part of what is centred.
    width -= kLegendSpacing;
    double x = (scene.width - width) / 2;
    const double y = scene.height - kMargin - legend_height + kGap + (r + 0.5) * kLegendRow;
    for (size_t i : rows[r]) {
      out.legend[i] = {x + kLegendGlyph / 2, y};
      x += legend_item_width(scene.legend[i]);
    }
  }

  const int ncols = std::max(1, scene.cols), nrows = std::max(1, scene.rows);
  const double grid_top = top, grid_height = scene.height - kMargin - legend_height - grid_top;
  const double cell_w = (scene.width - 2 * kMargin) / ncols, cell_h = grid_height / nrows;
  for (size_t i = 0; i < scene.cells.size(); ++i) {
    const Cell &cell = scene.cells[i];
    CellLayout cl;
    // Cells fill the grid row by row: with 3 columns, cell 5 is in the third column of the second
    // row.
    cl.area = {kMargin + static_cast<double>(i % ncols) * cell_w, grid_top + static_cast<double>(i / ncols) * cell_h,
               cell_w, cell_h};
    double ctop = cl.area.top;
    if (!cell.title.empty()) {
      cl.title_y = ctop + kCellTitleText.size;
      ctop += label_height(kCellTitleText) + 2;
    }
    const Axis &h = cell.value_vertical ? cell.other : cell.value;
    const Axis &v = cell.value_vertical ? cell.value : cell.other;
    const double left = (v.label.empty() ? 0 : label_height(kAxisLabelText) + 2) + widest_tick(v) + kTickLength + 4;
    // Room on the right for the last tick label, which is centred on the end of the axis.
    double right = h.ticks.empty() ? 8 : std::max(8.0, text_width(h.ticks.back().label, kTickText) / 2 + 2);
    cl.tick_depth = label_height(kTickText);
    // Only the other axis may turn its labels upright; a value axis keeps them level. The width
    // tested already allows for the last label's overhang.
    if (&h == &cell.other && tick_label_step(h, true, cell_w - left - right) > 1 && widest_tick(h) <= kUprightLimit) {
      cl.upright_ticks = true;
      cl.tick_depth = widest_tick(h) + 4;
      // Upright labels no longer reach half their width past the axis end, so the plot takes that
      // room back.
      right = 8;
    }
    const double bottom = cl.tick_depth + kTickLength + 2 + (h.label.empty() ? 0 : label_height(kAxisLabelText) + 2);
    // The floor of 10 points keeps the plot's size positive in a cell too small for its labels.
    cl.plot = {cl.area.left + left, ctop + 4, std::max(10.0, cell_w - left - right),
               std::max(10.0, cl.area.bottom() - ctop - 4 - bottom - kGap)};
    out.cells.push_back(cl);
  }
  return out;
}

}  // namespace zuv::graphics
