/*
 * Measures and prepares text for cairo. Measuring goes through one shared 1 by 1 context, made at
 * the first call and given back at exit. Other surfaces get the same font setup from
 * set_text_options and select_font, which keeps drawn widths in line with measured ones.
 */
#include "zuv/graphics/text.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

#include "zuv/output/cells.h"

namespace zuv::graphics {
namespace {

// Guards the two pointers below and the context's current font, so choosing a font and measuring
// with it must stay under one lock.
std::mutex measuring_mutex;
cairo_surface_t *measuring_surface = nullptr;
cairo_t *measuring = nullptr;

// At the end of the process the font caches of cairo and fontconfig are given back, so memory
// checkers see only what the program itself still holds.
void release_font_caches() {
  std::lock_guard<std::mutex> lock(measuring_mutex);
  cairo_destroy(measuring);
  cairo_surface_destroy(measuring_surface);
  measuring = nullptr;
  measuring_surface = nullptr;
  // Cairo requires its objects to be destroyed before this reset, and fontconfig closes last
  // because cairo's font caches hold its patterns.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

double measured_width(const std::string &text, TextStyle style) {
  std::lock_guard<std::mutex> lock(measuring_mutex);
  if (measuring == nullptr) {
    measuring_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    measuring = cairo_create(measuring_surface);
    set_text_options(measuring);
    static const bool registered = std::atexit(release_font_caches) == 0;
    (void)registered;
  }
  select_font(measuring, style);
  cairo_text_extents_t ext;
  // Invalid UTF-8 would leave the shared context in a lasting error state, so text must have been
  // through drawable_text.
  cairo_text_extents(measuring, text.c_str(), &ext);
  return ext.x_advance;
}

void load_fonts() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    measured_width("0", kTitleText);
    measured_width("0", kAxisLabelText);
  });
}

void set_text_options(cairo_t *cr) {
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void select_font(cairo_t *cr, TextStyle style) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
}

std::string drawable_text(const std::string &text) {
  std::string out = valid_utf8(right_trimmed(text));
  for (char &c : out) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast, multibyte
    // characters would turn into blanks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

}  // namespace zuv::graphics
