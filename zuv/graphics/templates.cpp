#include "zuv/graphics/templates.h"

#include <algorithm>
#include <iterator>

namespace zuv::graphics {

namespace {

constexpr std::string_view kPrefix = "Lumo.Quarnel.Graphics.";
constexpr std::string_view kTemplates[] = {"StdDiffPlot", "StrataStdDiffPlot", "BoxPlot",     "StrataBoxPlot",
                                           "BarChart",    "StrataBarChart",    "CDFPlot",     "StrataCDFPlot",
                                           "CloudPlot",   "StrataCloudPlot",   "WgtCloudPlot"};

// The template's name without its prefix; empty for a path outside the host's templates.
std::string_view template_name(const GraphNode &graph) {
  const std::string_view path = graph.template_path;
  if (path.substr(0, kPrefix.size()) != kPrefix) return {};
  return path.substr(kPrefix.size());
}

}  // namespace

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
  if (name == "StdDiffPlot") return stddiff_scene(in);
  if (name == "StrataStdDiffPlot") return strata_stddiff_scene(in);
  if (name == "BoxPlot") return box_scene(in, false);
  if (name == "StrataBoxPlot") return box_scene(in, true);
  if (name == "BarChart") return bar_scene(in, false);
  if (name == "StrataBarChart") return bar_scene(in, true);
  if (name == "CDFPlot") return cdf_scene(in, false);
  if (name == "StrataCDFPlot") return cdf_scene(in, true);
  if (name == "CloudPlot") return cloud_scene(in);
  if (name == "StrataCloudPlot") return strata_cloud_scene(in);
  if (name == "WgtCloudPlot") return weight_cloud_scene(in);
  return std::nullopt;
}

}  // namespace zuv::graphics
