// A page's PNG file made from its pixels is the file cairo writes of the same image surface,
// byte for byte: drawn pages of every family, and pixels that make libpng's filters and zlib
// work in every way (noise, flat runs, a single pixel, widths that are no multiple of anything).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/zuv/graphics/sample_graphs.h"
#include "zuv/graphics/png_file.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// What cairo itself writes of an RGB24 surface holding these pixels.
std::string cairo_png(const PagePixels &page) {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
  cairo_surface_flush(surface);
  unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < page.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, page.words.data() + static_cast<size_t>(y) * page.width,
                4 * static_cast<size_t>(page.width));
  cairo_surface_mark_dirty(surface);
  std::string png;
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png_stream(surface, append, &png));
  cairo_surface_destroy(surface);
  return png;
}

TEST(PngFile, DrawnPagesAreTheFilesCairoWrites) {
  const std::pair<const char *, GraphNode> samples[] = {
      {"box", box_sample()},     {"strata_bar", strata_bar_sample()},     {"cdf", cdf_sample(1)},
      {"cloud", cloud_sample()}, {"weight_cloud", weight_cloud_sample()},
  };
  for (const auto &[name, node] : samples) {
    std::optional<Scene> scene = build_scene(node);
    ASSERT_TRUE(scene) << name;
    const DrawnPage page = draw_page(std::move(*scene));
    ASSERT_GT(page.png.width, 100) << name;
    ASSERT_GT(page.png.height, 100) << name;
    const std::string png = png_file(page.png);
    ASSERT_GT(png.size(), 1000u) << name;
    EXPECT_TRUE(png == cairo_png(page.png)) << name;
  }
}

TEST(PngFile, AnyPixelsAreTheFileCairoWrites) {
  std::mt19937 rng(7);
  const struct {
    int width, height;
    const char *fill;
  } cases[] = {{1, 1, "noise"},     {3, 7, "noise"},    {1001, 5, "noise"},
               {640, 480, "noise"}, {640, 480, "flat"}, {333, 211, "bands"}};
  for (const auto &c : cases) {
    PagePixels page{c.width, c.height, std::vector<uint32_t>(static_cast<size_t>(c.width) * c.height)};
    for (size_t i = 0; i < page.words.size(); ++i) {
      const std::string fill = c.fill;
      // The pad byte of each word is set too: neither file may depend on it.
      page.words[i] = fill == "noise"  ? static_cast<uint32_t>(rng())
                      : fill == "flat" ? 0xffffffu
                                       : 0x11000000u | static_cast<uint32_t>((i / 97) * 0x010203u % 0xffffffu);
    }
    const std::string png = png_file(page);
    ASSERT_GT(png.size(), 50u) << c.width << "x" << c.height << " " << c.fill;
    EXPECT_TRUE(png == cairo_png(page)) << c.width << "x" << c.height << " " << c.fill;
  }
}

TEST(PngFile, PixelsThatDoNotMakeAPageMakeNoFile) {
  EXPECT_EQ("", png_file(PagePixels{}));
  EXPECT_EQ("", png_file(PagePixels{4, 4, std::vector<uint32_t>(15)}));
}

}  // namespace
}  // namespace zuv::graphics::test
