// What a graph shows, independent of the surface it is drawn on: a title, one or more cells
// (panels) laid out in a grid, each with its two axes and its marks, and a legend.
//
// Every mark is placed in data coordinates: v on the value axis and c on the other axis (the
// category axis of box, bar, dot and cloud plots; the cumulative percent of a CDF). Whether the
// value axis runs across or up is the cell's choice, so templates never think in pixels.
#pragma once

#include <string>
#include <vector>

namespace zuv::graphics {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

enum class Shape { circle, square, diamond, triangle, triangle_down, cross, plus };

struct MarkerStyle {
  Shape shape = Shape::circle;
  Rgb color;
  bool filled = true;
  double size = 3.5;  // radius in points
};

struct Tick {
  double at = 0;
  std::string label;
};

struct Axis {
  double lo = 0, hi = 1;
  std::vector<Tick> ticks;
  std::string label;
  bool grid = false;      // light lines across the plot at the ticks
  bool reversed = false;  // lo at the top (a category axis read from the top down)
};

struct Point {
  double v = 0, c = 0;
};

struct MarkerSeries {
  std::string name;  // the legend text; also what the data layer names the series by
  MarkerStyle style;
  std::vector<Point> points;
};

// Box statistics of one box, in value units.
struct BoxStats {
  double q1 = 0, median = 0, q3 = 0;
  double whisker_lo = 0, whisker_hi = 0;
  double mean = 0;
  double weight = 0;  // the total weight the box stands for
  std::vector<double> outliers;
};

struct Box {
  std::string series;
  double c = 0, half_width = 0.12;
  BoxStats stats;
  Rgb fill, line;
};

struct Bar {
  std::string series;
  double c = 0, half_width = 0.12;
  double from = 0, to = 0;  // on the value axis
  Rgb fill;
};

// A line across the plot at a value; c_lo/c_hi limit it on the other axis when both are set.
struct RefLine {
  double v = 0;
  bool limited = false;
  double c_lo = 0, c_hi = 0;
  Rgb color;
  bool dashed = true;
  std::string label;
};

// A shaded strip between two values, across the whole other axis.
struct ValueBand {
  double v_lo = 0, v_hi = 0;
  Rgb fill;
};

// A step function, as the line through its vertices: across along the value axis to the next
// value, then up or down the other axis (the template makes the corners).
struct StepCurve {
  std::string series;
  Rgb color;
  bool dashed = false;
  std::vector<Point> points;
};

// The area between two lines of v, each through its vertices in order of v (for step
// functions, the template makes the corners).
struct StepArea {
  std::string series;
  Rgb fill;
  std::vector<Point> upper, lower;
};

struct Cell {
  std::string title;
  Axis value, other;
  bool value_vertical = false;
  std::vector<ValueBand> bands;
  std::vector<StepArea> areas;
  std::vector<Bar> bars;
  std::vector<Box> boxes;
  std::vector<StepCurve> curves;
  std::vector<RefLine> lines;
  std::vector<MarkerSeries> series;
};

enum class LegendGlyph { marker, swatch, line };

struct LegendEntry {
  std::string text;
  LegendGlyph glyph = LegendGlyph::marker;
  MarkerStyle marker;  // marker
  Rgb color;           // swatch fill, or line colour
  bool dashed = false;
};

struct Scene {
  double width = 640, height = 480;  // points
  std::string title;
  int rows = 1, cols = 1;  // the grid of cells
  std::vector<Cell> cells;
  std::vector<LegendEntry> legend;
};

}  // namespace zuv::graphics
