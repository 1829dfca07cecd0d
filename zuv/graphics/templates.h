// The graphics templates: each turns one render (the data object's snapshot, its dynamic
// variables and the render's own) into a scene. A template is found by the last part of the
// render's template path, as "BoxPlot" in "Lumo.Quarnel.Graphics.BoxPlot". The templates of
// many rows read them through a feed (scene_feed.h), whether as they come or kept whole.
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
// The name of the render's template without its prefix; empty for a path outside the host's
// templates.
std::string_view template_name(const GraphNode &graph);
bool has_template(const GraphNode &graph);

Scene stddiff_scene(const GraphInput &in);
Scene strata_stddiff_scene(const GraphInput &in);
Scene bar_scene(const GraphInput &in, bool strata);

}  // namespace zuv::graphics
