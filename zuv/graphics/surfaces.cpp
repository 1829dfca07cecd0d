#include "zuv/graphics/surfaces.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zuv/graphics/draw.h"

namespace zuv::graphics {
namespace {

cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A number of a path's data to a hundredth of a point, without trailing zeros.
void put_short(std::string &out, std::string_view number) {
  double x = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), x);
  if (ec != std::errc() || end != number.data() + number.size()) {
    out += number;
    return;
  }
  char text[48];
  char *stop = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2).ptr;
  while (stop[-1] == '0') --stop;
  if (stop[-1] == '.') --stop;
  std::string_view shown(text, static_cast<size_t>(stop - text));
  out += shown == "-0" ? "0" : shown;
}

// Cairo writes the coordinates of paths to six decimals. A hundredth of a point is finer than
// any screen or printer shows, and takes half the text.
std::string short_path_numbers(const std::string &svg) {
  std::string out;
  out.reserve(svg.size());
  size_t i = 0;
  while (true) {
    size_t at = svg.find(" d=\"", i);
    const size_t end = at == std::string::npos ? at : svg.find('"', at + 4);
    if (end == std::string::npos) break;
    at += 4;
    out.append(svg, i, at - i);
    for (size_t k = at; k < end;) {
      const char c = svg[k];
      if (c != '-' && c != '.' && (c < '0' || c > '9')) {
        out += c;
        ++k;
        continue;
      }
      size_t e = k + 1;
      while (e < end && (svg[e] == '.' || (svg[e] >= '0' && svg[e] <= '9'))) ++e;
      put_short(out, std::string_view(svg).substr(k, e - k));
      k = e;
    }
    i = end;
  }
  out.append(svg, i, std::string::npos);
  return out;
}

// Pages are kept to a size an image can be made of.
Scene page_of(Scene scene) {
  Scene s = drawable(std::move(scene));
  s.width = std::clamp(std::isfinite(s.width) ? s.width : 640, 100.0, 4000.0);
  s.height = std::clamp(std::isfinite(s.height) ? s.height : 480, 100.0, 4000.0);
  return s;
}

std::string svg_of(const Scene &s, const SceneLayout &layout, const PreparedScene &prepared) {
  std::string svg;
  DataLayer layer;
  cairo_surface_t *surface = cairo_svg_surface_create_for_stream(append, &svg, s.width, s.height);
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  cairo_t *cr = cairo_create(surface);
  draw_scene(cr, s, layout, &layer, prepared, false);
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
  svg = short_path_numbers(svg);
  // The data layer goes last, hidden: readers of the file find each mark's place there.
  const size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return {};
  svg.insert(end, "<g id=\"data-layer\" display=\"none\">\n" + layer.elements + "</g>\n");
  return svg;
}

std::string png_of(const Scene &s, const SceneLayout &layout, const PreparedScene &prepared, double scale) {
  const int w = static_cast<int>(std::lround(s.width * scale)), h = static_cast<int>(std::lround(s.height * scale));
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw_scene(cr, s, layout, nullptr, prepared, true);
  std::string png;
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (ok) cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace

std::string svg_document(const Scene &scene) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  return svg_of(s, layout, prepare(s, layout, kPngScale));
}

std::string png_image(const Scene &scene, double scale) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  return png_of(s, layout, prepare(s, layout, scale), scale);
}

DrawnFiles draw_files(Scene scene) {
  const Scene s = page_of(std::move(scene));
  const SceneLayout layout = lay_out(s);
  const PreparedScene prepared = prepare(s, layout, kPngScale);
  return {svg_of(s, layout, prepared), png_of(s, layout, prepared, kPngScale)};
}

}  // namespace zuv::graphics
