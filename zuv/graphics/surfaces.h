// One scene, two surfaces: an SVG document (the drawing, plus a hidden data layer that names
// every mark's data values and place) and a PNG image.
#pragma once

#include <string>

#include "zuv/graphics/png_file.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// PNG pixels per point.
inline constexpr double kPngScale = 1.5;

std::string svg_document(const Scene &scene);
// The PNG file's bytes; empty when they could not be made.
std::string png_image(const Scene &scene, double scale = kPngScale);

// A scene's SVG document and its PNG page's pixels, for png_file() to encode apart from cairo;
// the page holds no pixels when cairo could not draw it.
struct DrawnPage {
  std::string svg;
  PagePixels png;
};
DrawnPage draw_page(Scene scene);

// Both files of a scene, laid out once, its dense point layers made into images once for both.
struct DrawnFiles {
  std::string svg, png;
};
DrawnFiles draw_files(Scene scene);

}  // namespace zuv::graphics
