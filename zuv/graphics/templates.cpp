#include "zuv/graphics/templates.h"

namespace zuv::graphics {

std::optional<Scene> build_scene(const GraphNode &graph) {
  std::string_view path = graph.template_path;
  constexpr std::string_view prefix = "Lumo.Quarnel.Graphics.";
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view name = path.substr(prefix.size());
  const GraphInput in(graph);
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
