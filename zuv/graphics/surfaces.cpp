#include "zuv/graphics/surfaces.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "zuv/graphics/draw.h"
#include "zuv/graphics/png_file.h"
#include "zuv/kernel/memory_limit.h"

namespace zuv::graphics {
namespace {

// Cairo's objects go however a drawing ends, also when it runs out of memory: one left over
// would still be live when the font caches are given back at exit.
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Where cairo writes a file. An exception must not cross cairo's frames: a text that cannot
// grow is a status for cairo, and the drawing's caller throws once cairo has returned.
struct Sink {
  std::string text;
  bool out_of_memory = false;
  void throw_if_short() const {
    if (out_of_memory) throw std::bad_alloc();
  }
};

// Cairo's own want of memory is the host's: the drawing's caller sees it as std::bad_alloc.
void throw_if_no_memory(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
}

cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  auto *sink = static_cast<Sink *>(closure);
  try {
    sink->text.append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc &) {
    sink->out_of_memory = true;
    return CAIRO_STATUS_NO_MEMORY;
  }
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

// Cairo (1.16) cannot be let run out of memory while it rasterises: an allocation that fails
// while it takes a path's edges jumps through a jump buffer not yet set, and the process dies.
// So each rasterising pass starts only when there is address space for an image of the page
// and cairo's working memory besides; else the drawing runs out of memory before cairo runs.
void require_room_to_rasterise(int width, int height) {
  constexpr uint64_t kCairoWork = uint64_t{4} << 20;
  const uint64_t image = 4 * static_cast<uint64_t>(std::max(width, 1)) * static_cast<uint64_t>(std::max(height, 1));
  if (!memory_left_for(image + kCairoWork)) throw std::bad_alloc();
}

// The preparation rasterises the point clouds, at the image's scale.
PreparedScene prepare_with_room(const Scene &s, const SceneLayout &layout, double scale) {
  require_room_to_rasterise(static_cast<int>(std::lround(s.width * scale)),
                            static_cast<int>(std::lround(s.height * scale)));
  return prepare(s, layout, scale);
}

std::string svg_of(const Scene &s, const SceneLayout &layout, const PreparedScene &prepared) {
  Sink sink;
  DataLayer layer;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  {
    Surface surface(cairo_svg_surface_create_for_stream(append, &sink, s.width, s.height), cairo_surface_destroy);
    cairo_svg_surface_restrict_to_version(surface.get(), CAIRO_SVG_VERSION_1_1);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    draw_scene(cr.get(), s, layout, &layer, prepared, false);
    status = cairo_status(cr.get());
    cr.reset();
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
  }
  sink.throw_if_short();
  throw_if_no_memory(status);
  if (status != CAIRO_STATUS_SUCCESS) return {};
  std::string svg = std::move(sink.text);
  // Cairo numbers its surfaces over the whole process; one fixed id keeps a file the same in every run.
  const size_t id = svg.find("<g id=\"surface");
  if (id != std::string::npos) {
    const size_t digits = id + std::strlen("<g id=\"surface"), end_id = svg.find('"', digits);
    if (end_id != std::string::npos) {
      // Built anew rather than replaced in place: GCC 12 warns falsely (-Wrestrict) on the in-place form.
      std::string renumbered;
      renumbered.reserve(svg.size());
      renumbered.append(svg, 0, digits).append("1").append(svg, end_id, std::string::npos);
      svg = std::move(renumbered);
    }
  }
  svg = short_path_numbers(svg);
  // The data layer goes last, hidden: readers of the file find each mark's place there.
  const size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return {};
  svg.insert(end, "<g id=\"data-layer\" display=\"none\">\n" + layer.elements + "</g>\n");
  return svg;
}

// The page rasterised into pixels of our own, which outlive cairo's surface over them.
PagePixels pixels_of(const Scene &s, const SceneLayout &layout, const PreparedScene &prepared, double scale) {
  const int w = static_cast<int>(std::lround(s.width * scale)), h = static_cast<int>(std::lround(s.height * scale));
  require_room_to_rasterise(w, h);
  PagePixels page{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  {
    Surface surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(page.words.data()),
                                                        CAIRO_FORMAT_RGB24, w, h, 4 * w),
                    cairo_surface_destroy);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    draw_scene(cr.get(), s, layout, nullptr, prepared, true);
    status = cairo_status(cr.get());
    cr.reset();
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
  }
  throw_if_no_memory(status);
  if (status != CAIRO_STATUS_SUCCESS) return {};
  return page;
}

}  // namespace

std::string svg_document(const Scene &scene) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  return svg_of(s, layout, prepare_with_room(s, layout, kPngScale));
}

std::string png_image(const Scene &scene, double scale) {
  const Scene s = page_of(scene);
  const SceneLayout layout = lay_out(s);
  return png_file(pixels_of(s, layout, prepare_with_room(s, layout, scale), scale));
}

DrawnPage draw_page(Scene scene) {
  const Scene s = page_of(std::move(scene));
  const SceneLayout layout = lay_out(s);
  const PreparedScene prepared = prepare_with_room(s, layout, kPngScale);
  return {svg_of(s, layout, prepared), pixels_of(s, layout, prepared, kPngScale)};
}

DrawnFiles draw_files(Scene scene) {
  DrawnPage page = draw_page(std::move(scene));
  return {std::move(page.svg), png_file(page.png)};
}

}  // namespace zuv::graphics
