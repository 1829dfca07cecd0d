// The graphics templates: each turns one render (the data object's snapshot, its dynamic
// variables and the render's own) into a scene. A template is found by the last part of the
// render's template path, as "BoxPlot" in "Lumo.Quarnel.Graphics.BoxPlot".
#pragma once

#include <optional>
#include <string_view>

#include "zuv/graphics/graph_input.h"
#include "zuv/graphics/scene.h"

namespace zuv::graphics {

// None for a template this host does not have.
std::optional<Scene> build_scene(const GraphNode &graph);
// From the rows given for its first data object.
std::optional<Scene> build_scene(const GraphNode &graph, const GraphRows *rows);
bool has_template(const GraphNode &graph);

Scene stddiff_scene(const GraphInput &in);
Scene strata_stddiff_scene(const GraphInput &in);
Scene box_scene(const GraphInput &in, bool strata);
Scene bar_scene(const GraphInput &in, bool strata);
Scene cdf_scene(const GraphInput &in, bool strata);
Scene cloud_scene(const GraphInput &in);
Scene strata_cloud_scene(const GraphInput &in);
Scene weight_cloud_scene(const GraphInput &in);

}  // namespace zuv::graphics
