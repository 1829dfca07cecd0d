#include "zuv/graphics/surfaces.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zuv/graphics/draw.h"

namespace zuv::graphics {
namespace {

cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace {

// Pages are kept to a size an image can be made of.
Scene page_of(const Scene &scene) {
  Scene s = drawable(scene);
  s.width = std::clamp(std::isfinite(s.width) ? s.width : 640, 100.0, 4000.0);
  s.height = std::clamp(std::isfinite(s.height) ? s.height : 480, 100.0, 4000.0);
  return s;
}

}  // namespace

std::string svg_document(const Scene &scene) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  std::string svg;
  DataLayer layer;
  cairo_surface_t *surface = cairo_svg_surface_create_for_stream(append, &svg, s.width, s.height);
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  cairo_t *cr = cairo_create(surface);
  draw_scene(cr, s, layout, &layer);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  if (!ok) return {};
  // Cairo numbers its surfaces over the whole process; one fixed id keeps a file the same in every run.
  const size_t id = svg.find("<g id=\"surface");
  if (id != std::string::npos) {
    const size_t digits = id + std::strlen("<g id=\"surface"), end_id = svg.find('"', digits);
    if (end_id != std::string::npos) svg.replace(digits, end_id - digits, "1");
  }
  // The data layer goes last, hidden: readers of the file find each mark's values there.
  const size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return {};
  svg.insert(end, "<g id=\"data-layer\" display=\"none\">\n" + layer.elements + "</g>\n");
  return svg;
}

std::string png_image(const Scene &scene, double scale) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  const int w = static_cast<int>(std::lround(s.width * scale)), h = static_cast<int>(std::lround(s.height * scale));
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw_scene(cr, s, layout, nullptr);
  std::string png;
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (ok) cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace zuv::graphics
