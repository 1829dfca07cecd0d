// A point layer of many marks as one image. Cairo draws each kind of marker once, at 8 x 8
// places within a pixel, and every mark is that drawing laid over the image at its place (to
// the nearest eighth of a pixel), in the order the marks come; the image covers the plot's
// pixels at the PNG's scale, so the PNG shows it pixel for pixel and the SVG holds it as one
// picture.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "zuv/graphics/layout.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// Layers of more marks than this are drawn as an image.
inline constexpr size_t kRasterMarks = 2000;

// The opacity of each marker of a cell with this many marks: 1 up to kRasterMarks, then less
// the more marks there are (0.5 just above 2,000, 0.25 at 8,000, 0.07 at 100,000, and 0.05
// from 200,000 on), so that where marks pile up the picture darkens with their number
// instead of filling at once.
double dense_opacity(size_t marks);

class PointRaster {
 public:
  // Every mark at the given opacity.
  PointRaster(const Frame &plot, double scale, double opacity = 1);
  ~PointRaster();
  PointRaster(const PointRaster &) = delete;
  PointRaster &operator=(const PointRaster &) = delete;

  // A marker centred at (x, y) in points; then, once every mark is made, done().
  void mark(double x, double y, const MarkerStyle &style);
  void done();
  // Lays the image over a context whose user space is in points (as the plot's).
  void paint(cairo_t *cr, bool exact_pixels) const;
  bool ok() const;

 private:
  // One drawing of a marker: its pixels, and of each row the columns that are not clear.
  struct Sprite {
    cairo_surface_t *surface = nullptr;
    int half = 0;  // pixels from its centre pixel to an edge
    std::vector<std::pair<int, int>> spans;
  };
  using Sprites = std::vector<Sprite>;  // at each of the places within a pixel
  const Sprites &sprites(const MarkerStyle &style);

  double scale_, opacity_;
  int left_, top_;  // the image's place on the device, in pixels
  cairo_surface_t *image_ = nullptr;
  std::map<std::tuple<int, uint32_t, bool, double>, Sprites> sprites_;
  // The marker of the mark before, where the next mostly is too.
  const MarkerStyle *last_style_ = nullptr;
  MarkerStyle last_;
  const Sprites *last_sprites_ = nullptr;
};

}  // namespace zuv::graphics
