/*
 * Picks how to draw a render from the last part of its template path and returns the scene.
 * Templates with a feed are given the rows one by one and then asked for the scene; the others
 * named in build_scene read them through GraphInput.
 */
#include "zuv/graphics/templates.h"

#include <algorithm>
#include <iterator>

#include "zuv/graphics/scene_feed.h"

namespace zuv::graphics {

namespace {

constexpr std::string_view kPrefix = "Lumo.Quarnel.Graphics.";
// has_template looks only here, while build_scene goes by the feeds and its own comparisons, so a
// new template has to be entered in both places.
constexpr std::string_view kTemplates[] = {"StdDiffPlot", "StrataStdDiffPlot", "BoxPlot",     "StrataBoxPlot",
                                           "BarChart",    "StrataBarChart",    "CDFPlot",     "StrataCDFPlot",
                                           "CloudPlot",   "StrataCloudPlot",   "WgtCloudPlot"};

}  // namespace

std::string_view template_name(const GraphNode &graph) {
  const std::string_view path = graph.template_path;
  if (path.substr(0, kPrefix.size()) != kPrefix) return {};
  return path.substr(kPrefix.size());
}

bool has_template(const GraphNode &graph) {
  const std::string_view name = template_name(graph);
  return std::find(std::begin(kTemplates), std::end(kTemplates), name) != std::end(kTemplates);
}

std::optional<Scene> build_scene(const GraphNode &graph) {
  return build_scene(graph,
                     graph.data.empty() || graph.data.front() == nullptr ? nullptr : graph.data.front()->rows.get());
}

std::optional<Scene> build_scene(const GraphNode &graph, const GraphRows *rows) {
  const std::string_view name = template_name(graph);
  const GraphInput in(graph, rows);
  // A render without a data object gets an empty set, so a feed can still be made and
  // data->columns read.
  const std::shared_ptr<GraphDataSet> data =
      graph.data.empty() || graph.data.front() == nullptr ? std::make_shared<GraphDataSet>() : graph.data.front();
  if (const std::shared_ptr<SceneFeed> feed = feed_for_graphics_template(name, data)) {
    GraphRowCells cells(data->columns);
    // Null rows add nothing, yet the feed still makes its scene.
    for (size_t r = 0; rows != nullptr && r < rows->size(); ++r) feed->add(cells.stored(*rows, r));
    return feed->scene(in);
  }
  if (name == "StdDiffPlot") return stddiff_scene(in);
  if (name == "StrataStdDiffPlot") return strata_stddiff_scene(in);
  if (name == "BarChart") return bar_scene(in, false);
  if (name == "StrataBarChart") return bar_scene(in, true);
  return std::nullopt;
}

}  // namespace zuv::graphics
