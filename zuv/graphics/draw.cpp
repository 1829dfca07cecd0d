/*
 * Paints a laid-out scene with cairo and writes the matching records of the data layer. prepare
 * goes first: it turns curves and areas into page paths and the marks of crowded cells into
 * rasters, with stop points on the way where the work can pause or be abandoned. draw_scene then
 * paints the background, the title, each cell through a CellPainter, and the legend. Both must get
 * the same scene and layout, since cells, paths and rasters are matched by index alone.
 */
#include "zuv/graphics/draw.h"

#include <atomic>
#include <cmath>

#include "zuv/graphics/page_path.h"
#include "zuv/graphics/paint.h"
#include "zuv/graphics/text.h"
#include "zuv/runtime/interrupts.h"

namespace zuv::graphics {
namespace {

constexpr Rgb kGrid{0.9, 0.9, 0.9};
constexpr double kTickLength = 4;

// Counts across all series, because crowding is a matter of the whole cell: the total decides
// whether the cell gets a raster and how far its marks fade, so a small series fades along with a
// large one beside it.
size_t marks_in(const Cell &cell) {
  size_t n = 0;
  for (const MarkerSeries &s : cell.series) n += s.points.size();
  return n;
}

// A path through the page's vertices, and its record in the data layer: how many vertices it
// has and where it begins and ends (its data values are in the graph's data file).
Record trace(cairo_t *cr, const std::vector<PagePoint> &path, Record record) {
  cairo_new_path(cr);
  // After cairo_new_path there is no current point, so cairo takes the first line_to as a move_to
  // and the first vertex needs no case of its own. The path stays in the context for the caller to
  // stroke or fill.
  for (const PagePoint &p : path) cairo_line_to(cr, p.x, p.y);
  const auto place = [](const PagePoint &p) { return page_number(p.x) + "," + page_number(p.y); };
  record.attr("data-vertices", std::to_string(path.size()));
  if (!path.empty()) record.attr("data-from", place(path.front())).attr("data-to", place(path.back()));
  return record;
}

// Paints one cell: its marks inside the plot, clipped, then its frame, axes and title.
class CellPainter {
 public:
  // Holds references into the cell, the layout and the prepared scene, so all three must outlive
  // the painter. The at calls throw when prepared has no entry for index.
  CellPainter(cairo_t *cr, const Cell &cell, const CellLayout &layout, size_t index, DataLayer *layer,
              const PreparedScene &prepared, bool exact_pixels)
      : cr_(cr),
        cell_(cell),
        lay_(layout),
        plot_(layout.plot),
        t_(cell, layout.plot),
        index_(index),
        layer_(layer),
        curve_paths_(prepared.curves.at(index)),
        area_paths_(prepared.areas.at(index)),
        raster_(prepared.rasters.at(index).get()),
        exact_pixels_(exact_pixels) {}

  // The order of the calls is the order of stacking: bands and areas lie under bars and boxes, and
  // the marks come last inside the plot, so nothing of the cell's data hides them.
  void paint() {
    grid();
    // A cairo clip can only be narrowed, so the state is saved here to be rid of the clip again at
    // the restore below.
    cairo_save(cr_);
    cairo_rectangle(cr_, plot_.left, plot_.top, plot_.width, plot_.height);
    cairo_clip(cr_);
    for (const ValueBand &b : cell_.bands) band(b);
    for (size_t i = 0; i < cell_.areas.size(); ++i) area(cell_.areas[i], area_paths_[i]);
    for (const Bar &b : cell_.bars) bar(b);
    for (const Box &b : cell_.boxes) box(b);
    for (const RefLine &l : cell_.lines) ref_line(l);
    for (size_t i = 0; i < cell_.curves.size(); ++i) curve(cell_.curves[i], curve_paths_[i]);
    if (raster_ != nullptr) {
      raster_->paint(cr_, exact_pixels_);
      // The raster holds the marks of every series, so the data layer gets one record per series
      // with its count, not one per point.
      for (const MarkerSeries &s : cell_.series) {
        Record(layer_, "g", "points", index_)
            .attr("data-series", s.name)
            .attr("data-marks", std::to_string(s.points.size()))
            .done();
      }
    } else {
      for (const MarkerSeries &s : cell_.series) markers(s);
    }
    // From here on drawing must be free of the clip: half the width of the frame's stroke lies
    // outside the plot, as do the ticks, their labels and the titles.
    cairo_restore(cr_);
    frame();
    axis(cell_.value, "value");
    axis(cell_.other, "other");
    if (!cell_.title.empty()) {
      text_at(cr_, plot_.left + plot_.width / 2, lay_.title_y, cell_.title, kCellTitleText, Align::middle);
      Record(layer_, "text", "cell-title", index_).done(cell_.title);
    }
  }

 private:
  // Pixel rectangle spanning [v1, v2] on the value axis and [c1, c2] on the other.
  void rect(double v1, double v2, double c1, double c2) {
    // A larger value can have a smaller page coordinate, as y grows downward in cairo, so the
    // corners are put in order. Either order of v1 and v2 gives the same rectangle, which a bar
    // running from 0 down to -5 relies on.
    const double x1 = t_.x(v1, c1), x2 = t_.x(v2, c2), y1 = t_.y(v1, c1), y2 = t_.y(v2, c2);
    cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
  }
  // Repeats the geometry of rect, so a change to one belongs in the other too. The record comes
  // back unfinished: the caller adds its data values and must call done.
  Record rect_record(const char *kind, double v1, double v2, double c1, double c2) {
    const double x1 = t_.x(v1, c1), x2 = t_.x(v2, c2), y1 = t_.y(v1, c1), y2 = t_.y(v2, c2);
    Record r(layer_, "rect", kind, index_);
    r.place("x", std::min(x1, x2)).place("y", std::min(y1, y2)).place("width", std::fabs(x2 - x1));
    r.place("height", std::fabs(y2 - y1));
    return r;
  }

  void grid() {
    for (const Axis *a : {&cell_.value, &cell_.other}) {
      if (!a->grid) continue;
      // The axes are told apart by address, so two axes with equal contents are still not
      // confused.
      const bool is_value = a == &cell_.value;
      for (const Tick &tk : a->ticks) {
        if (is_value) {
          line(cr_, t_.x(tk.at, cell_.other.lo), t_.y(tk.at, cell_.other.lo), t_.x(tk.at, cell_.other.hi),
               t_.y(tk.at, cell_.other.hi));
        } else {
          line(cr_, t_.x(cell_.value.lo, tk.at), t_.y(cell_.value.lo, tk.at), t_.x(cell_.value.hi, tk.at),
               t_.y(cell_.value.hi, tk.at));
        }
      }
    }
    color(cr_, kGrid);
    cairo_set_line_width(cr_, 0.8);
    cairo_stroke(cr_);
  }

  void band(const ValueBand &b) {
    rect(b.v_lo, b.v_hi, cell_.other.lo, cell_.other.hi);
    color(cr_, b.fill);
    cairo_fill(cr_);
    rect_record("band", b.v_lo, b.v_hi, cell_.other.lo, cell_.other.hi)
        .value("data-lo", b.v_lo)
        .value("data-hi", b.v_hi)
        .done();
  }

  void area(const StepArea &a, const std::vector<PagePoint> &path) {
    // One empty line is not enough to skip the area; the outline then consists of the other line
    // alone.
    if (a.upper.empty() && a.lower.empty()) return;
    Record record = trace(cr_, path, Record(layer_, "polygon", "area", index_).attr("data-series", a.series));
    // Joins the last vertex, the start of the lower line, to the start of the upper one.
    cairo_close_path(cr_);
    color(cr_, a.fill);
    cairo_fill(cr_);
    record.done();
  }

  void bar(const Bar &b) {
    rect(b.from, b.to, b.c - b.half_width, b.c + b.half_width);
    color(cr_, b.fill);
    // The fill keeps the path so that the white outline can follow the same rectangle; the outline
    // sets touching bars apart.
    cairo_fill_preserve(cr_);
    color(cr_, kWhite);
    cairo_set_line_width(cr_, 0.8);
    cairo_stroke(cr_);
    rect_record("bar", b.from, b.to, b.c - b.half_width, b.c + b.half_width)
        .attr("data-series", b.series)
        .value("data-c", b.c)
        .value("data-from", b.from)
        .value("data-to", b.to)
        .done();
  }

  void box(const Box &b) {
    const BoxStats &s = b.stats;
    const double c = b.c, hw = b.half_width;
    cairo_set_line_width(cr_, 1.1);
    // Whiskers with their caps.
    line(cr_, t_.x(s.whisker_lo, c), t_.y(s.whisker_lo, c), t_.x(s.q1, c), t_.y(s.q1, c));
    line(cr_, t_.x(s.q3, c), t_.y(s.q3, c), t_.x(s.whisker_hi, c), t_.y(s.whisker_hi, c));
    // The caps are half as wide as the box: at c = 2 and a half width of 0.4 they run from 1.8 to
    // 2.2, the box from 1.6 to 2.4.
    for (double w : {s.whisker_lo, s.whisker_hi}) {
      line(cr_, t_.x(w, c - hw / 2), t_.y(w, c - hw / 2), t_.x(w, c + hw / 2), t_.y(w, c + hw / 2));
    }
    color(cr_, b.line);
    cairo_stroke(cr_);
    // The box comes after the whiskers and before the median and the mean, which its fill would
    // otherwise cover.
    rect(s.q1, s.q3, c - hw, c + hw);
    color(cr_, b.fill);
    cairo_fill_preserve(cr_);
    color(cr_, b.line);
    cairo_stroke(cr_);
    cairo_set_line_width(cr_, 2.2);
    line(cr_, t_.x(s.median, c - hw), t_.y(s.median, c - hw), t_.x(s.median, c + hw), t_.y(s.median, c + hw));
    cairo_stroke(cr_);
    marker(cr_, t_.x(s.mean, c), t_.y(s.mean, c), {Shape::diamond, b.line, false, 3.2});
    // The rectangle recorded is the box from q1 to q3; whiskers, median and mean go in as data
    // values. Of the outliers only the number is recorded, and this method does not paint them.
    rect_record("box", s.q1, s.q3, c - hw, c + hw)
        .attr("data-series", b.series)
        .value("data-c", c)
        .value("data-q1", s.q1)
        .value("data-median", s.median)
        .value("data-q3", s.q3)
        .value("data-lo", s.whisker_lo)
        .value("data-hi", s.whisker_hi)
        .value("data-mean", s.mean)
        .value("data-weight", s.weight)
        .attr("data-outliers", std::to_string(s.outliers.size()))
        .done();
  }

  void ref_line(const RefLine &l) {
    // A limited line covers only its own stretch of the other axis; any other line crosses the
    // whole plot.
    const double c1 = l.limited ? l.c_lo : cell_.other.lo, c2 = l.limited ? l.c_hi : cell_.other.hi;
    const double x1 = t_.x(l.v, c1), y1 = t_.y(l.v, c1), x2 = t_.x(l.v, c2), y2 = t_.y(l.v, c2);
    line(cr_, x1, y1, x2, y2);
    const double dash[] = {5, 3};
    // A dash count of 0 turns dashing off in cairo, so one call serves both solid and dashed
    // lines.
    cairo_set_dash(cr_, dash, l.dashed ? 2 : 0, 0);
    cairo_set_line_width(cr_, 1.1);
    color(cr_, l.color);
    cairo_stroke(cr_);
    // The dash pattern stays in the context after a stroke and would break up the strokes that
    // follow.
    cairo_set_dash(cr_, nullptr, 0, 0);
    Record record(layer_, "line", "ref", index_);
    record.value("data-v", l.v)
        .attr("data-label", l.label)
        .place("x1", x1)
        .place("y1", y1)
        .place("x2", x2)
        .place("y2", y2);
    if (!l.label.empty()) {
      const LabelBox box = ref_label_box(l.label, x1, y1, x2, y2);
      text_at(cr_, box.left, box.baseline, l.label, kTickText, Align::start);
      record.place("data-label-left", box.left).place("data-label-right", box.right);
      record.place("data-label-top", box.top).place("data-label-bottom", box.baseline);
    }
    record.done();
  }

  // Where a reference line's label goes: beside the line's far end, inside the plot, which
  // clips it: above a horizontal line; after a vertical line, or before it when the line
  // stands too near the right edge for the text (the highest weight line does).
  struct LabelBox {
    // Page coordinates, with y growing downward: top is the smaller number, and the baseline
    // serves as the lower edge.
    double left, right, top, baseline;
  };
  LabelBox ref_label_box(const std::string &label, double x1, double y1, double x2, double y2) const {
    constexpr double kGap = 3;
    const double width = text_width(label, kTickText);
    if (t_.value_vertical()) {
      // The line is horizontal here, so y1 stands for both ends. For a line at y = 80 whose far
      // end is at x = 200, the label ends at 198 and its baseline is at 77.
      const double right = std::max(x1, x2) - 2, baseline = y1 - kGap;
      return {right - width, right, baseline - kTickText.size, baseline};
    }
    // With the plot's right edge at 400 and a label 30 wide, a line at x = 100 has its label from
    // 103 to 133; at x = 390 the label would end at 423, so it goes before the line, from 357 to
    // 387.
    const double left = x1 + kGap + width <= plot_.right() ? x1 + kGap : x1 - kGap - width;
    const double baseline = std::min(y1, y2) + kTickText.size + 2;
    return {left, left + width, baseline - kTickText.size, baseline};
  }

  void curve(const StepCurve &c, const std::vector<PagePoint> &path) {
    // The points only tell whether there is a curve at all; the vertices drawn are those of the
    // prepared path.
    if (c.points.empty()) return;
    Record record = trace(cr_, path, Record(layer_, "polyline", "curve", index_).attr("data-series", c.series));
    const double dash[] = {6, 3};
    cairo_set_dash(cr_, dash, c.dashed ? 2 : 0, 0);
    cairo_set_line_width(cr_, 1.6);
    color(cr_, c.color);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    record.done();
  }

  // Drawn one by one they fade as the cell's image would.
  void markers(const MarkerSeries &s) {
    const double opacity = dense_opacity(marks_in(cell_));
    for (const Point &p : s.points) {
      const double x = t_.x(p.v, p.c), y = t_.y(p.v, p.c);
      marker(cr_, x, y, s.style, opacity);
      Record(layer_, "circle", "point", index_)
          .attr("data-series", s.name)
          .value("data-v", p.v)
          .value("data-c", p.c)
          .place("cx", x)
          .place("cy", y)
          .done();
    }
  }

  void frame() {
    cairo_rectangle(cr_, plot_.left, plot_.top, plot_.width, plot_.height);
    cairo_set_line_width(cr_, 0.9);
    color(cr_, kInk);
    cairo_stroke(cr_);
  }

  void axis(const Axis &a, const char *role) {
    // The first letter of role picks the transform and the layout of the axis, so a caller must
    // pass "value" or "other" for the matching axis.
    const bool is_value = role[0] == 'v';
    // Exactly one of the two axes is horizontal: the value axis when value_vertical is false, the
    // other axis when it is true.
    const bool horizontal = is_value != cell_.value_vertical;
    auto along = [&](double at) { return is_value ? t_.along_value(at) : t_.along_other(at); };
    Record(layer_, "line", "axis", index_)
        .attr("data-role", role)
        .attr("data-orient", horizontal ? "x" : "y")
        .value("data-lo", a.lo)
        .value("data-hi", a.hi)
        .place("data-from", along(a.lo))
        .place("data-to", along(a.hi))
        .attr("data-label", a.label)
        .done();
    const bool upright = horizontal && !is_value && lay_.upright_ticks;
    const size_t step = tick_label_step(a, horizontal && !upright, horizontal ? plot_.width : plot_.height);
    cairo_set_line_width(cr_, 0.9);
    color(cr_, kInk);
    double widest = 0;
    for (size_t i = 0; i < a.ticks.size(); ++i) {
      const Tick &tk = a.ticks[i];
      const double p = along(tk.at);
      // A step of 3 labels ticks 0, 3, 6 and so on. The rest keep their tick line and their
      // record, marked data-shown 0. The step must be at least 1, or the remainder is undefined.
      const bool labelled = i % step == 0;
      if (horizontal) {
        line(cr_, p, plot_.bottom(), p, plot_.bottom() + kTickLength);
        if (labelled && upright) {
          // Text is placed by its baseline, so shifting it by about a third of its size centres
          // the letters on the tick.
          text_at(cr_, p + kTickText.size * 0.35, plot_.bottom() + kTickLength + 3, tk.label, kTickText, Align::end,
                  true);
        } else if (labelled) {
          text_at(cr_, p, plot_.bottom() + kTickLength + kTickText.size + 1, tk.label, kTickText, Align::middle);
        }
      } else {
        line(cr_, plot_.left, p, plot_.left - kTickLength, p);
        if (labelled)
          text_at(cr_, plot_.left - kTickLength - 3, p + kTickText.size * 0.35, tk.label, kTickText, Align::end);
        // Labels that are left out are measured too, so the distance of the axis label does not
        // depend on which ones are shown.
        widest = std::max(widest, text_width(tk.label, kTickText));
      }
      cairo_stroke(cr_);
      Record(layer_, "text", "tick", index_)
          .attr("data-role", role)
          .value("data-at", tk.at)
          .place(horizontal ? "x" : "y", p)
          .attr("data-shown", labelled ? "1" : "0")
          .done(tk.label);
    }
    if (a.label.empty()) return;
    if (horizontal) {
      // With the plot's bottom at 300 and a tick_depth of 12, the tick labels and their gap end at
      // 318; the baseline lies a text size and 1 further down, since the letters rise above it.
      const double y = plot_.bottom() + kTickLength + lay_.tick_depth + 2 + kAxisLabelText.size + 1;
      text_at(cr_, plot_.left + plot_.width / 2, y, a.label, kAxisLabelText, Align::middle);
    } else {
      // With the plot's left edge at 60 and a widest label of 20, the axis label stands at x = 28:
      // 60 less the tick of 4, a gap of 4, the 20 and another gap of 4.
      const double x = plot_.left - kTickLength - 4 - widest - 4;
      text_at(cr_, x, plot_.top + plot_.height / 2, a.label, kAxisLabelText, Align::middle, true);
    }
  }

  cairo_t *cr_;
  const Cell &cell_;
  const CellLayout &lay_;
  Frame plot_;
  Transform t_;
  size_t index_;
  DataLayer *layer_;
  const std::vector<std::vector<PagePoint>> &curve_paths_, &area_paths_;
  // Owned by the prepared scene; null when the marks are few enough to be drawn one by one.
  const PointRaster *raster_;
  bool exact_pixels_;
};

void legend_glyph(cairo_t *cr, const LegendEntry &e, double x, double y) {
  switch (e.glyph) {
    case LegendGlyph::marker: marker(cr, x, y, e.marker); break;
    case LegendGlyph::swatch:
      cairo_rectangle(cr, x - 6, y - 5, 12, 10);
      color(cr, e.color);
      cairo_fill_preserve(cr);
      color(cr, darker(e.color, 0.75));
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
      break;
    case LegendGlyph::line: {
      line(cr, x - 9, y, x + 9, y);
      const double dash[] = {6, 3};
      cairo_set_dash(cr, dash, e.dashed ? 2 : 0, 0);
      cairo_set_line_width(cr, 1.6);
      color(cr, e.color);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
    }
  }
}

}  // namespace

namespace {

std::vector<PagePoint> curve_path(const StepCurve &c, const Transform &t) {
  PagePath path(c.points.size());
  for (const Point &p : c.points) path.add({t.x(p.v, p.c), t.y(p.v, p.c)});
  return path.finish();
}

// The upper line forward and the lower line back: one outline.
std::vector<PagePoint> area_path(const StepArea &a, const Transform &t) {
  PagePath path(a.upper.size() + a.lower.size());
  for (const Point &p : a.upper) path.add({t.x(p.v, p.c), t.y(p.v, p.c)});
  // Backwards, so that the outline does not cross itself: an upper line A B C and a lower line D E
  // F give A B C F E D.
  for (auto it = a.lower.rbegin(); it != a.lower.rend(); ++it) path.add({t.x(it->v, it->c), t.y(it->v, it->c)});
  return path.finish();
}

}  // namespace

namespace {
// Atomic, so that one thread may set it while another is drawing.
std::atomic<bool> g_drawing_pause{false};
}  // namespace

void want_drawing_pause(bool wanted) { g_drawing_pause.store(wanted); }

void drawing_stop_point() {
  // The pause comes before the test of the signal, so a stop that arrives during the pause takes
  // effect as soon as it ends. The flag is not cleared here.
  if (g_drawing_pause.load()) pause_there("drawing");
  if (stop_signal() != 0) throw DrawingStopped();
}

PreparedScene prepare(const Scene &scene, const SceneLayout &layout, double scale) {
  PreparedScene prepared;
  // If the scene and the layout differ in length, the shorter one counts. All three lists get that
  // length, with empty entries where a cell has nothing, so one index fits them all.
  const size_t cells = std::min(scene.cells.size(), layout.cells.size());
  prepared.curves.resize(cells);
  prepared.areas.resize(cells);
  prepared.rasters.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const Cell &cell = scene.cells[i];
    const Transform t(cell, layout.cells[i].plot);
    for (const StepCurve &c : cell.curves) prepared.curves[i].push_back(curve_path(c, t));
    for (const StepArea &a : cell.areas) prepared.areas[i].push_back(area_path(a, t));
    const size_t marks = marks_in(cell);
    // A cell of exactly kRasterMarks marks still gets no raster. Its pointer stays null, which
    // tells CellPainter to draw the marks singly.
    if (marks <= kRasterMarks) continue;
    prepared.rasters[i] = std::make_unique<PointRaster>(layout.cells[i].plot, scale, dense_opacity(marks));
    size_t made = 0;
    for (const MarkerSeries &s : cell.series) {
      for (const Point &p : s.points) {
        // The count runs on from one series to the next: with a stop point every 1000 marks,
        // series of 600 and 700 reach it at the 400th mark of the second. If it throws, the
        // rasters made so far are freed with prepared.
        if (++made % kMarksBetweenStopPoints == 0) drawing_stop_point();
        prepared.rasters[i]->mark(t.x(p.v, p.c), t.y(p.v, p.c), s.style);
      }
    }
    prepared.rasters[i]->done();
  }
  return prepared;
}

// Works on its own copy of the scene and changes only the two axes of each cell.
Scene drawable(Scene scene) {
  for (Cell &cell : scene.cells) {
    make_drawable(cell.value);
    make_drawable(cell.other);
  }
  return scene;
}

void draw_scene(cairo_t *cr, const Scene &scene, const SceneLayout &layout, DataLayer *layer,
                const PreparedScene &prepared, bool exact_pixels) {
  set_text_options(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  color(cr, kWhite);
  // Covers the whole surface, so it has to come before everything else.
  cairo_paint(cr);
  if (!scene.title.empty()) {
    text_at(cr, scene.width / 2, layout.title_y, scene.title, kTitleText, Align::middle);
    // The title and the legend entries belong to no cell but are recorded under cell 0; their
    // class sets them apart from the first cell's records.
    Record(layer, "text", "title", 0).done(scene.title);
  }
  for (size_t i = 0; i < scene.cells.size() && i < layout.cells.size() && i < prepared.rasters.size(); ++i) {
    CellPainter(cr, scene.cells[i], layout.cells[i], i, layer, prepared, exact_pixels).paint();
  }
  for (size_t i = 0; i < scene.legend.size() && i < layout.legend.size(); ++i) {
    const LegendEntry &e = scene.legend[i];
    const LegendItemLayout &at = layout.legend[i];
    legend_glyph(cr, e, at.x, at.y);
    // The line glyph ends 9 to the right of at.x, which leaves a gap of 5 before the text.
    text_at(cr, at.x + 14, at.y + kLegendText.size * 0.35, e.text, kLegendText, Align::start);
    Record(layer, "text", "legend", 0).done(e.text);
  }
}

}  // namespace zuv::graphics
