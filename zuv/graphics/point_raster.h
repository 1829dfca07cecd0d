// A point layer of many marks as one image. Cairo draws each kind of marker once, at 4 x 4
// places within a pixel, and every mark is that drawing laid over the image at its place
// (nearest quarter pixel), in the order the marks come; the image covers the plot's pixels at
// the PNG's scale, so the PNG shows it pixel for pixel and the SVG holds it as one picture.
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

class PointRaster {
 public:
  PointRaster(const Frame &plot, double scale);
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
  struct Sprite {
    cairo_surface_t *surface = nullptr;
    int half = 0;  // pixels from its centre pixel to an edge
  };
  const Sprite &sprite(const MarkerStyle &style, int sub_x, int sub_y);

  double scale_;
  int left_, top_;  // the image's place on the device, in pixels
  cairo_surface_t *image_ = nullptr;
  std::map<std::tuple<int, uint32_t, bool, double, int, int>, Sprite> sprites_;
};

}  // namespace zuv::graphics
