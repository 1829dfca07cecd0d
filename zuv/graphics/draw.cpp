#include "zuv/graphics/draw.h"

#include <cmath>

#include "zuv/graphics/paint.h"
#include "zuv/graphics/text.h"

namespace zuv::graphics {
namespace {

constexpr Rgb kGrid{0.9, 0.9, 0.9};
constexpr double kTickLength = 4;

std::string joined(const std::vector<double> &values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + exact_number(v);
  return out;
}

// Paints one cell: its marks inside the plot, clipped, then its frame, axes and title.
class CellPainter {
 public:
  CellPainter(cairo_t *cr, const Cell &cell, const CellLayout &layout, size_t index, DataLayer *layer)
      : cr_(cr), cell_(cell), lay_(layout), plot_(layout.plot), t_(cell, layout.plot), index_(index), layer_(layer) {}

  void paint() {
    grid();
    cairo_save(cr_);
    cairo_rectangle(cr_, plot_.left, plot_.top, plot_.width, plot_.height);
    cairo_clip(cr_);
    for (const ValueBand &b : cell_.bands) band(b);
    for (const StepArea &a : cell_.areas) area(a);
    for (const Bar &b : cell_.bars) bar(b);
    for (const Box &b : cell_.boxes) box(b);
    for (const RefLine &l : cell_.lines) ref_line(l);
    for (const StepCurve &c : cell_.curves) curve(c);
    for (const MarkerSeries &s : cell_.series) markers(s);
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
    const double x1 = t_.x(v1, c1), x2 = t_.x(v2, c2), y1 = t_.y(v1, c1), y2 = t_.y(v2, c2);
    cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
  }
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
    rect_record("band", b.v_lo, b.v_hi, cell_.other.lo, cell_.other.hi).value("data-lo", b.v_lo).value("data-hi", b.v_hi).done();
  }

  void area(const StepArea &a) {
    if (a.vertices.empty()) return;
    cairo_new_path(cr_);
    for (const AreaVertex &p : a.vertices) cairo_line_to(cr_, t_.x(p.v, p.hi), t_.y(p.v, p.hi));
    for (auto it = a.vertices.rbegin(); it != a.vertices.rend(); ++it) {
      cairo_line_to(cr_, t_.x(it->v, it->lo), t_.y(it->v, it->lo));
    }
    cairo_close_path(cr_);
    color(cr_, a.fill);
    cairo_fill(cr_);
    std::string values;
    for (const AreaVertex &p : a.vertices) values += (values.empty() ? "" : " ") + exact_number(p.v) + "," + exact_number(p.lo) + "," + exact_number(p.hi);
    Record(layer_, "polygon", "area", index_).attr("data-series", a.series).attr("data-values", values).done();
  }

  void bar(const Bar &b) {
    rect(b.from, b.to, b.c - b.half_width, b.c + b.half_width);
    color(cr_, b.fill);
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
    for (double w : {s.whisker_lo, s.whisker_hi}) {
      line(cr_, t_.x(w, c - hw / 2), t_.y(w, c - hw / 2), t_.x(w, c + hw / 2), t_.y(w, c + hw / 2));
    }
    color(cr_, b.line);
    cairo_stroke(cr_);
    rect(s.q1, s.q3, c - hw, c + hw);
    color(cr_, b.fill);
    cairo_fill_preserve(cr_);
    color(cr_, b.line);
    cairo_stroke(cr_);
    cairo_set_line_width(cr_, 2.2);
    line(cr_, t_.x(s.median, c - hw), t_.y(s.median, c - hw), t_.x(s.median, c + hw), t_.y(s.median, c + hw));
    cairo_stroke(cr_);
    marker(cr_, t_.x(s.mean, c), t_.y(s.mean, c), {Shape::diamond, b.line, false, 3.2});
    for (double o : s.outliers) marker(cr_, t_.x(o, c), t_.y(o, c), {Shape::circle, b.line, false, 2.4});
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
        .attr("data-outliers", joined(s.outliers))
        .done();
  }

  void ref_line(const RefLine &l) {
    const double c1 = l.limited ? l.c_lo : cell_.other.lo, c2 = l.limited ? l.c_hi : cell_.other.hi;
    const double x1 = t_.x(l.v, c1), y1 = t_.y(l.v, c1), x2 = t_.x(l.v, c2), y2 = t_.y(l.v, c2);
    line(cr_, x1, y1, x2, y2);
    const double dash[] = {5, 3};
    cairo_set_dash(cr_, dash, l.dashed ? 2 : 0, 0);
    cairo_set_line_width(cr_, 1.1);
    color(cr_, l.color);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    if (!l.label.empty()) {
      // Beside the line's far end, inside the plot.
      const double tx = t_.value_vertical() ? std::max(x1, x2) - 2 : x1 + 3;
      const double ty = t_.value_vertical() ? y1 - 3 : std::min(y1, y2) + kTickText.size + 2;
      text_at(cr_, tx, ty, l.label, kTickText, t_.value_vertical() ? Align::end : Align::start);
    }
    Record(layer_, "line", "ref", index_)
        .value("data-v", l.v)
        .attr("data-label", l.label)
        .place("x1", x1).place("y1", y1).place("x2", x2).place("y2", y2)
        .done();
  }

  void curve(const StepCurve &c) {
    if (c.points.empty()) return;
    cairo_new_path(cr_);
    std::string values, places;
    const Point *prev = nullptr;
    for (const Point &p : c.points) {
      if (prev != nullptr) cairo_line_to(cr_, t_.x(p.v, prev->c), t_.y(p.v, prev->c));
      cairo_line_to(cr_, t_.x(p.v, p.c), t_.y(p.v, p.c));
      values += (values.empty() ? "" : " ") + exact_number(p.v) + "," + exact_number(p.c);
      places += (places.empty() ? "" : " ") + page_number(t_.x(p.v, p.c)) + "," + page_number(t_.y(p.v, p.c));
      prev = &p;
    }
    const double dash[] = {6, 3};
    cairo_set_dash(cr_, dash, c.dashed ? 2 : 0, 0);
    cairo_set_line_width(cr_, 1.6);
    color(cr_, c.color);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    Record(layer_, "polyline", "curve", index_).attr("data-series", c.series).attr("data-values", values).attr("points", places).done();
  }

  void markers(const MarkerSeries &s) {
    for (const Point &p : s.points) {
      const double x = t_.x(p.v, p.c), y = t_.y(p.v, p.c);
      marker(cr_, x, y, s.style);
      Record(layer_, "circle", "point", index_)
          .attr("data-series", s.name)
          .value("data-v", p.v)
          .value("data-c", p.c)
          .place("cx", x).place("cy", y)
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
    const bool is_value = role[0] == 'v';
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
      const bool labelled = i % step == 0;
      if (horizontal) {
        line(cr_, p, plot_.bottom(), p, plot_.bottom() + kTickLength);
        if (labelled && upright) {
          text_at(cr_, p + kTickText.size * 0.35, plot_.bottom() + kTickLength + 3, tk.label, kTickText, Align::end, true);
        } else if (labelled) {
          text_at(cr_, p, plot_.bottom() + kTickLength + kTickText.size + 1, tk.label, kTickText, Align::middle);
        }
      } else {
        line(cr_, plot_.left, p, plot_.left - kTickLength, p);
        if (labelled) text_at(cr_, plot_.left - kTickLength - 3, p + kTickText.size * 0.35, tk.label, kTickText, Align::end);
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
      const double y = plot_.bottom() + kTickLength + lay_.tick_depth + 2 + kAxisLabelText.size + 1;
      text_at(cr_, plot_.left + plot_.width / 2, y, a.label, kAxisLabelText, Align::middle);
    } else {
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

Scene drawable(Scene scene) {
  for (Cell &cell : scene.cells) {
    make_drawable(cell.value);
    make_drawable(cell.other);
  }
  return scene;
}

void draw_scene(cairo_t *cr, const Scene &scene, const SceneLayout &layout, DataLayer *layer) {
  set_text_options(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  color(cr, kWhite);
  cairo_paint(cr);
  if (!scene.title.empty()) {
    text_at(cr, scene.width / 2, layout.title_y, scene.title, kTitleText, Align::middle);
    Record(layer, "text", "title", 0).done(scene.title);
  }
  for (size_t i = 0; i < scene.cells.size() && i < layout.cells.size(); ++i) {
    CellPainter(cr, scene.cells[i], layout.cells[i], i, layer).paint();
  }
  for (size_t i = 0; i < scene.legend.size() && i < layout.legend.size(); ++i) {
    const LegendEntry &e = scene.legend[i];
    const LegendItemLayout &at = layout.legend[i];
    legend_glyph(cr, e, at.x, at.y);
    text_at(cr, at.x + 14, at.y + kLegendText.size * 0.35, e.text, kLegendText, Align::start);
    Record(layer, "text", "legend", 0).done(e.text);
  }
}

}  // namespace zuv::graphics
