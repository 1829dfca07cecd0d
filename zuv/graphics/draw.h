// Draws a laid-out scene on a cairo context, and records every mark with its data values and
// its place on the page: the data layer that the SVG file carries beside the drawing.
#pragma once

#include <cairo.h>

#include <string>

#include "zuv/graphics/data_layer.h"
#include "zuv/graphics/layout.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// The scene must be drawable (every axis through make_drawable); layer may be null.
void draw_scene(cairo_t *cr, const Scene &scene, const SceneLayout &layout, DataLayer *layer);

// A scene with every axis made drawable.
Scene drawable(Scene scene);

}  // namespace zuv::graphics
