/*
 * Composites pre-drawn markers straight into the memory of an image that covers the plot. mark()
 * turns a point into image pixels, takes the sprites of its style from a cache, picks one by the
 * fractions of a pixel and blends its rows with over_span(). These writes bypass cairo, so done()
 * has to follow the last mark() and precede paint(). When the image surface is in error, mark(),
 * done() and paint() do nothing.
 */
#include "zuv/graphics/point_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zuv/graphics/paint.h"

namespace zuv::graphics {
namespace {

constexpr int kSubpixels = 8;

// Each channel is clamped and rounded to a byte, so 0.5 becomes 128. As part of the sprite key,
// this lets colours that round to the same bytes share one set.
uint32_t packed(Rgb c) {
  const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Premultiplied source over destination, one 32-bit pixel: each channel of the destination
// scaled by 255 - alpha, x * k / 255 rounded as cairo's own compositing rounds it, two channels
// at a time (none of the sums reaches the channel beside it).
inline uint32_t over(uint32_t src, uint32_t dst) {
  const uint32_t keep = 255 - (src >> 24);  // an opaque source keeps nothing of the destination
  // For a channel of 200 and a keep of 127, t is 25400 + 128 = 25528; adding t >> 8 (99) gives
  // 25627, and the last shift leaves 100, which is 99.6 rounded.
  const auto scaled = [keep](uint32_t pair) {
    const uint32_t t = (pair & 0x00FF00FFu) * keep + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  // The addition cannot carry into the next channel: a premultiplied source channel is at most
  // alpha, and the scaled destination at most 255 - alpha.
  return src + (scaled(dst) | scaled(dst >> 8) << 8);
}

// over() along a run of n pixels; four at a time where the processor has SSE2, with the same
// arithmetic in 16-bit lanes (x * k + 128 and the sums after it stay below 65536).
void over_span(const uint32_t *src, uint32_t *dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF), half = _mm_set1_epi16(128), full = _mm_set1_epi32(255);
  for (; i + 4 <= n; i += 4) {
    __m128i s, d;
    // memcpy is used because a span may start at any pixel, so the address need not be aligned to
    // 16 bytes.
    std::memcpy(&s, src + i, sizeof s);
    std::memcpy(&d, dst + i, sizeof d);
    const __m128i keep = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
    // Each pixel holds two 16-bit lanes, so its factor is copied into the upper one as well.
    const __m128i keep2 = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const auto scaled = [&](__m128i pair) {
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(pair, keep2), half);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i even = scaled(_mm_and_si128(d, low_bytes)),
                  odd = scaled(_mm_and_si128(_mm_srli_epi16(d, 8), low_bytes));
    const __m128i out = _mm_add_epi8(s, _mm_or_si128(even, _mm_slli_epi16(odd, 8)));
    std::memcpy(dst + i, &out, sizeof out);
  }
#endif
  // Takes the last pixels that do not fill a group of four, or the whole run without SSE2.
  for (; i < n; ++i) dst[i] = over(src[i], dst[i]);
}

}  // namespace

double dense_opacity(size_t marks) {
  if (marks <= kRasterMarks) return 1;
  return std::clamp(0.5 * std::sqrt(static_cast<double>(kRasterMarks) / static_cast<double>(marks)), 0.05, 0.5);
}

// The edges are rounded outwards so that partly covered pixels belong to the image: at scale 2, a
// plot from 10.3 to 50.2 spans pixels 20 to 101, a width of 81. The minimum of 1 keeps an empty
// plot from asking for a surface without pixels.
PointRaster::PointRaster(const Frame &plot, double scale, double opacity) : scale_(scale), opacity_(opacity) {
  left_ = static_cast<int>(std::floor(plot.left * scale));
  top_ = static_cast<int>(std::floor(plot.top * scale));
  const int right = static_cast<int>(std::ceil(plot.right() * scale));
  const int bottom = static_cast<int>(std::ceil(plot.bottom() * scale));
  image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, right - left_), std::max(1, bottom - top_));
}

// A Sprite has no destructor of its own, so the surfaces held in the cache are released here.
PointRaster::~PointRaster() {
  for (auto &[key, set] : sprites_) {
    for (Sprite &s : set) cairo_surface_destroy(s.surface);
  }
  cairo_surface_destroy(image_);
}

bool PointRaster::ok() const { return cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS; }

// Returns the cached set for a style, drawing it on first use. Scale and opacity are not in the
// key because they stay fixed for the object. Inserting into a std::map does not move its other
// elements, which is why mark() may keep a pointer to the result.
const PointRaster::Sprites &PointRaster::sprites(const MarkerStyle &style) {
  const auto key = std::make_tuple(static_cast<int>(style.shape), packed(style.color), style.filled, style.size);
  auto it = sprites_.find(key);
  if (it != sprites_.end()) return it->second;
  Sprites set(kSubpixels * kSubpixels);
  // sub counts eighths of a pixel, across first and then down: 19 is 3/8 right and 2/8 down.
  // mark() computes its index in the same order, so the two must change together.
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
    // Pending drawing has to reach the memory before the pixels are read directly.
    cairo_surface_flush(s.surface);
    const uint8_t *data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    // Clear pixels are trimmed from both ends of each row. A wholly clear row ends as (side,
    // side), an empty span that mark() skips.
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
  // Points far outside are dropped early, which also keeps the conversions to int below in range.
  // The margin lets a marker centred just outside still show its part within.
  if (px < -64 || py < -64 || px > width + 64 || py > height + 64) return;
  // The address alone is not enough, since the caller may have put another style in the same
  // object; the fields are compared too. Consecutive marks of one style thus avoid the map lookup.
  if (last_style_ != &style || last_sprites_ == nullptr || last_.shape != style.shape || last_.filled != style.filled ||
      last_.size != style.size || last_.color.r != style.color.r || last_.color.g != style.color.g ||
      last_.color.b != style.color.b) {
    last_sprites_ = &sprites(style);
    last_style_ = &style;
    last_ = style;
  }
  int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
  int sx = static_cast<int>(std::lround((px - ix) * kSubpixels)),
      sy = static_cast<int>(std::lround((py - iy) * kSubpixels));
  // Rounding can reach the next whole pixel: at 10.97 the fraction gives 7.76, rounded to 8, which
  // becomes place 0 of pixel 11.
  if (sx == kSubpixels) sx = 0, ++ix;
  if (sy == kSubpixels) sy = 0, ++iy;
  const Sprite &s = (*last_sprites_)[static_cast<size_t>(sy * kSubpixels + sx)];
  const int side = 2 * s.half + 1;
  const uint8_t *from = cairo_image_surface_get_data(s.surface);
  const int from_stride = cairo_image_surface_get_stride(s.surface);
  uint8_t *to = cairo_image_surface_get_data(image_);
  const int to_stride = cairo_image_surface_get_stride(image_);
  if (from == nullptr || to == nullptr) return;
  // The sprite's top left corner in the image, negative when it overhangs the left or top edge.
  // The loop clips to the image: with x0 = -3 a row begins at sprite column 3 or later, and it
  // ends before column width - x0.
  const int x0 = ix - s.half, y0 = iy - s.half;
  for (int r = std::max(0, -y0); r < side && y0 + r < height; ++r) {
    const auto *src = reinterpret_cast<const uint32_t *>(from + r * from_stride);
    auto *dst = reinterpret_cast<uint32_t *>(to + (y0 + r) * to_stride);
    const int end = std::min(s.spans[static_cast<size_t>(r)].second, width - x0);
    const int begin = std::max(s.spans[static_cast<size_t>(r)].first, -x0);
    if (begin < end) over_span(src + begin, dst + x0 + begin, end - begin);
  }
}

void PointRaster::done() {
  // Tells cairo that the pixels were changed behind its back, so that it does not use an older
  // copy.
  if (ok()) cairo_surface_mark_dirty(image_);
}

void PointRaster::paint(cairo_t *cr, bool exact_pixels) const {
  if (!ok()) return;
  cairo_save(cr);
  // Undoes the image's scale, so one user unit is one image pixel and left_ and top_ can be used
  // as they are. On a context scaled by scale_, the two cancel out.
  cairo_scale(cr, 1 / scale_, 1 / scale_);
  cairo_set_source_surface(cr, image_, left_, top_);
  // On the PNG the image's pixels are the page's; a viewer of the SVG may scale it smoothly.
  if (exact_pixels) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace zuv::graphics
