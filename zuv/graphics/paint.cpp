/*
 * Puts the basic shapes of a graph on a cairo context. text_at() and marker() set their colours
 * through color(), which replaces the context's current source, and they finish their own drawing.
 * line() only adds to the current path, so several segments can share one stroke.
 */
#include "zuv/graphics/paint.h"

#include <cmath>

#include "zuv/graphics/text.h"

namespace zuv::graphics {

void color(cairo_t *cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

Rgb darker(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

void text_at(cairo_t *cr, double x, double y, const std::string &text, TextStyle style, Align align, bool upright) {
  const std::string safe = drawable_text(text);
  if (safe.empty()) return;
  select_font(cr, style);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, safe.c_str(), &ext);
  // cairo draws from the left end of the baseline, so the text is moved back by its advance: with
  // an advance of 40, middle starts 20 before x and end starts 40 before it.
  const double shift = align == Align::start ? 0 : align == Align::middle ? ext.x_advance / 2 : ext.x_advance;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Rotating after the move to (x, y) turns the text about its anchor, and the shift below then
  // runs along the turned baseline.
  if (upright) cairo_rotate(cr, -M_PI / 2);
  cairo_move_to(cr, -shift, 0);
  color(cr, kInk);
  cairo_show_text(cr, safe.c_str());
  cairo_restore(cr);
}

void marker(cairo_t *cr, double x, double y, const MarkerStyle &m, double opacity) {
  if (opacity < 1) {
    cairo_push_group(cr);
    // The opacity left out here is 1, so the recursion goes one level deep and draws into the
    // group.
    marker(cr, x, y, m);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
    return;
  }
  const double r = m.size;
  // Without this, a path left by the caller would be painted too, and cairo_arc would join its
  // last point to the circle.
  cairo_new_path(cr);
  switch (m.shape) {
    case Shape::circle: cairo_arc(cr, x, y, r, 0, 2 * M_PI); break;
    case Shape::square: cairo_rectangle(cr, x - 0.85 * r, y - 0.85 * r, 1.7 * r, 1.7 * r); break;
    case Shape::diamond:
      cairo_move_to(cr, x, y - 1.2 * r);
      cairo_line_to(cr, x + 1.2 * r, y);
      cairo_line_to(cr, x, y + 1.2 * r);
      cairo_line_to(cr, x - 1.2 * r, y);
      cairo_close_path(cr);
      break;
    case Shape::triangle:
    case Shape::triangle_down: {
      // y grows downwards, so s = 1 puts the apex 1.2 r above the centre and s = -1 mirrors the
      // shape.
      const double s = m.shape == Shape::triangle ? 1 : -1;
      cairo_move_to(cr, x, y - s * 1.2 * r);
      cairo_line_to(cr, x + 1.05 * r, y + s * 0.7 * r);
      cairo_line_to(cr, x - 1.05 * r, y + s * 0.7 * r);
      cairo_close_path(cr);
      break;
    }
    case Shape::cross:
      cairo_move_to(cr, x - r, y - r);
      cairo_line_to(cr, x + r, y + r);
      cairo_move_to(cr, x - r, y + r);
      cairo_line_to(cr, x + r, y - r);
      break;
    case Shape::plus:
      cairo_move_to(cr, x - r, y);
      cairo_line_to(cr, x + r, y);
      cairo_move_to(cr, x, y - r);
      cairo_line_to(cr, x, y + r);
      break;
  }
  cairo_set_line_width(cr, 1.1);
  // These two are open strokes with no area, so m.filled has no effect on them.
  if (m.shape == Shape::cross || m.shape == Shape::plus) {
    color(cr, m.color);
    cairo_stroke(cr);
    return;
  }
  color(cr, m.filled ? m.color : kWhite, m.filled ? 0.85 : 1);
  // The path is kept because the outline is stroked along it next.
  cairo_fill_preserve(cr);
  color(cr, m.filled ? darker(m.color, 0.8) : m.color);
  cairo_stroke(cr);
}

void line(cairo_t *cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
}

}  // namespace zuv::graphics
