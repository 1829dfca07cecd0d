// Text on a cairo context: the one font, unhinted metrics on every surface, and texts made
// safe to draw (cairo refuses text that is not UTF-8 and stops drawing altogether).
#pragma once

#include <cairo.h>

#include <string>

#include "zuv/graphics/layout.h"

namespace zuv::graphics {

void set_text_options(cairo_t *cr);
void select_font(cairo_t *cr, TextStyle style);
// The advance of a drawable text, measured with the same unhinted metrics as every surface.
double measured_width(const std::string &text, TextStyle style);
// Valid UTF-8 without control characters or trailing blanks.
std::string drawable_text(const std::string &text);

}  // namespace zuv::graphics
