// Draws a laid-out scene on a cairo context, and records every mark with its data values and
// its place on the page: the data layer that the SVG file carries beside the drawing.
#pragma once

#include <cairo.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "zuv/graphics/data_layer.h"
#include "zuv/graphics/layout.h"
#include "zuv/graphics/page_path.h"
#include "zuv/graphics/point_raster.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// What both surfaces of a scene draw alike, made once: the page paths of each cell's curves
// and bands (in the cell's order), and an image of the point layers of each cell that holds
// more than kRasterMarks marks (null for the other cells).
struct PreparedScene {
  std::vector<std::vector<std::vector<PagePoint>>> curves, areas;
  std::vector<std::unique_ptr<PointRaster>> rasters;
};
// Rasters at `scale` pixels per point. A layer of many marks listens for a stop every
// kMarksBetweenStopPoints marks (a few milliseconds): a run asked to stop gives the drawing up.
PreparedScene prepare(const Scene &scene, const SceneLayout &layout, double scale);

inline constexpr size_t kMarksBetweenStopPoints = 16384;
struct DrawingStopped : std::exception {
  const char *what() const noexcept override { return "the run was asked to stop"; }
};
// The stop point of a drawing, on the drawing's thread; the test switch pauses there (point
// "drawing") once the procedure's thread has said it is wanted.
void drawing_stop_point();
void want_drawing_pause(bool wanted);

// The scene must be drawable (every axis through make_drawable) and prepared; layer may be
// null. A cell with a raster shows its point layers as that image, pixel for pixel when
// exact_pixels is set (the PNG, drawn at the rasters' scale).
void draw_scene(cairo_t *cr, const Scene &scene, const SceneLayout &layout, DataLayer *layer,
                const PreparedScene &prepared, bool exact_pixels = false);

// A scene with every axis made drawable.
Scene drawable(Scene scene);

}  // namespace zuv::graphics
