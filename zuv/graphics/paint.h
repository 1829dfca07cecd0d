// The drawing primitives every mark is made of: colours, text, markers and lines on a cairo
// context.
#pragma once

#include <cairo.h>

#include <string>

#include "zuv/graphics/layout.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

inline constexpr Rgb kInk{0.1, 0.1, 0.1};
inline constexpr Rgb kWhite{1, 1, 1};

void color(cairo_t *cr, Rgb c, double alpha = 1);
Rgb darker(Rgb c, double f = 0.7);

enum class Align { start, middle, end };

// Text with its baseline at y (rotated a quarter turn anticlockwise when upright).
void text_at(cairo_t *cr, double x, double y, const std::string &text, TextStyle style, Align align,
             bool upright = false);
// A marker; with an opacity below 1 it is composed first, so its outline and fill fade as one.
void marker(cairo_t *cr, double x, double y, const MarkerStyle &m, double opacity = 1);
// A path segment; the caller strokes.
void line(cairo_t *cr, double x1, double y1, double x2, double y2);

}  // namespace zuv::graphics
