#include "zuv/graphics/point_raster.h"

#include <algorithm>
#include <cmath>

#include "zuv/graphics/paint.h"

namespace zuv::graphics {
namespace {

constexpr int kSubpixels = 8;

uint32_t packed(Rgb c) {
  const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// x * a / 255, rounded as cairo's own compositing rounds it.
inline uint32_t scaled(uint32_t x, uint32_t a) {
  const uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Premultiplied source over destination, one 32-bit pixel.
inline uint32_t over(uint32_t src, uint32_t dst) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  const uint32_t keep = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= (((src >> shift) & 0xFF) + scaled((dst >> shift) & 0xFF, keep)) << shift;
  }
  return out;
}

}  // namespace

double dense_opacity(size_t marks) {
  if (marks <= kRasterMarks) return 1;
  return std::clamp(0.5 * std::sqrt(static_cast<double>(kRasterMarks) / static_cast<double>(marks)), 0.05, 0.5);
}

PointRaster::PointRaster(const Frame &plot, double scale, double opacity) : scale_(scale), opacity_(opacity) {
  left_ = static_cast<int>(std::floor(plot.left * scale));
  top_ = static_cast<int>(std::floor(plot.top * scale));
  const int right = static_cast<int>(std::ceil(plot.right() * scale));
  const int bottom = static_cast<int>(std::ceil(plot.bottom() * scale));
  image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, right - left_), std::max(1, bottom - top_));
}

PointRaster::~PointRaster() {
  for (auto &[key, set] : sprites_) {
    for (Sprite &s : set) cairo_surface_destroy(s.surface);
  }
  cairo_surface_destroy(image_);
}

bool PointRaster::ok() const { return cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS; }

const PointRaster::Sprites &PointRaster::sprites(const MarkerStyle &style) {
  const auto key = std::make_tuple(static_cast<int>(style.shape), packed(style.color), style.filled, style.size);
  auto it = sprites_.find(key);
  if (it != sprites_.end()) return it->second;
  Sprites set(kSubpixels * kSubpixels);
  for (int sub = 0; sub < kSubpixels * kSubpixels; ++sub) {
    Sprite &s = set[static_cast<size_t>(sub)];
    // The widest marker reaches 1.2 radii from its centre, and its outline half a line beyond.
    s.half = static_cast<int>(std::ceil((1.25 * style.size + 0.6) * scale_)) + 1;
    const int side = 2 * s.half + 1;
    s.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t *cr = cairo_create(s.surface);
    cairo_translate(cr, s.half + static_cast<double>(sub % kSubpixels) / kSubpixels,
                    s.half + static_cast<double>(sub / kSubpixels) / kSubpixels);
    cairo_scale(cr, scale_, scale_);
    marker(cr, 0, 0, style, opacity_);
    cairo_destroy(cr);
    cairo_surface_flush(s.surface);
    const uint8_t *data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    for (int r = 0; r < side; ++r) {
      const auto *row = reinterpret_cast<const uint32_t *>(data + r * stride);
      int from = 0, to = side;
      while (from < to && row[from] >> 24 == 0) ++from;
      while (to > from && row[to - 1] >> 24 == 0) --to;
      s.spans.emplace_back(from, to);
    }
  }
  return sprites_.emplace(key, std::move(set)).first->second;
}

void PointRaster::mark(double x, double y, const MarkerStyle &style) {
  if (!std::isfinite(x) || !std::isfinite(y) || !ok()) return;
  const double px = x * scale_ - left_, py = y * scale_ - top_;
  const int width = cairo_image_surface_get_width(image_), height = cairo_image_surface_get_height(image_);
  if (px < -64 || py < -64 || px > width + 64 || py > height + 64) return;
  if (last_style_ != &style || last_sprites_ == nullptr || last_.shape != style.shape || last_.filled != style.filled ||
      last_.size != style.size || packed(last_.color) != packed(style.color)) {
    last_sprites_ = &sprites(style);
    last_style_ = &style;
    last_ = style;
  }
  int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
  int sx = static_cast<int>(std::lround((px - ix) * kSubpixels)),
      sy = static_cast<int>(std::lround((py - iy) * kSubpixels));
  if (sx == kSubpixels) sx = 0, ++ix;
  if (sy == kSubpixels) sy = 0, ++iy;
  const Sprite &s = (*last_sprites_)[static_cast<size_t>(sy * kSubpixels + sx)];
  const int side = 2 * s.half + 1;
  const uint8_t *from = cairo_image_surface_get_data(s.surface);
  const int from_stride = cairo_image_surface_get_stride(s.surface);
  uint8_t *to = cairo_image_surface_get_data(image_);
  const int to_stride = cairo_image_surface_get_stride(image_);
  if (from == nullptr || to == nullptr) return;
  const int x0 = ix - s.half, y0 = iy - s.half;
  for (int r = std::max(0, -y0); r < side && y0 + r < height; ++r) {
    const auto *src = reinterpret_cast<const uint32_t *>(from + r * from_stride);
    auto *dst = reinterpret_cast<uint32_t *>(to + (y0 + r) * to_stride);
    const int end = std::min(s.spans[static_cast<size_t>(r)].second, width - x0);
    for (int c = std::max(s.spans[static_cast<size_t>(r)].first, -x0); c < end; ++c)
      dst[x0 + c] = over(src[c], dst[x0 + c]);
  }
}

void PointRaster::done() {
  if (ok()) cairo_surface_mark_dirty(image_);
}

void PointRaster::paint(cairo_t *cr, bool exact_pixels) const {
  if (!ok()) return;
  cairo_save(cr);
  cairo_scale(cr, 1 / scale_, 1 / scale_);
  cairo_set_source_surface(cr, image_, left_, top_);
  // On the PNG the image's pixels are the page's; a viewer of the SVG may scale it smoothly.
  if (exact_pixels) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace zuv::graphics
