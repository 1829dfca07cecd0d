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
// Loads the font configuration and the fonts, once in the process. The font configuration
// library does not survive running out of memory while it loads, so this is done before a step
// takes its memory rather than at the first text the step's graphs measure.
void load_fonts();
// Valid UTF-8 without control characters or trailing blanks.
std::string drawable_text(const std::string &text);

}  // namespace zuv::graphics
