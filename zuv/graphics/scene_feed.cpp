/*
 * Chooses the feed that reads a data object's rows as they arrive. A data template's path is
 * stripped of its prefix and looked up in kFeeds, and the graphics template found there goes to
 * feed_for_graphics_template(), which builds the feed. Null means that no feed exists for the
 * name.
 */
#include "zuv/graphics/scene_feed.h"

#include <iterator>
#include <string>

namespace zuv::graphics {
namespace {

struct FeedOf {
  std::string_view data_template;      // after "Lumo.Quarnel."
  std::string_view graphics_template;  // after "Lumo.Quarnel.Graphics."
};
// The data objects whose graphs read their rows as they come, and the template that draws each.
constexpr FeedOf kFeeds[] = {
    {"BoxPhnt", "BoxPlot"},           {"StrataBoxPhnt", "StrataBoxPlot"},
    {"CDFPhnt", "CDFPlot"},           {"StrataCdfPhnt", "StrataCDFPlot"},
    {"CloudPhnt", "CloudPlot"},       {"StrataCloudPhnt", "StrataCloudPlot"},
    {"WgtCloudPhnt", "WgtCloudPlot"},
};
constexpr std::string_view kDataPrefix = "Lumo.Quarnel.";

}  // namespace

// The names compared here must agree with the second column of kFeeds; an entry spelt differently
// would yield null.
std::shared_ptr<SceneFeed> feed_for_graphics_template(std::string_view name,
                                                      const std::shared_ptr<GraphDataSet> &data) {
  if (name == "BoxPlot") return box_feed(data, false);
  if (name == "StrataBoxPlot") return box_feed(data, true);
  if (name == "CDFPlot") return cdf_feed(data, false);
  if (name == "StrataCDFPlot") return cdf_feed(data, true);
  if (name == "CloudPlot") return cloud_feed(data);
  if (name == "StrataCloudPlot") return strata_cloud_feed(data);
  if (name == "WgtCloudPlot") return weight_cloud_feed(data);
  return nullptr;
}

std::shared_ptr<SceneFeed> feed_for_data_template(const std::shared_ptr<GraphDataSet> &data) {
  const std::string_view path = data->template_path;
  // A path shorter than the prefix gives a shorter view, which compares unequal, so the substr
  // below never starts past the end.
  if (path.substr(0, kDataPrefix.size()) != kDataPrefix) return nullptr;
  for (const FeedOf &f : kFeeds) {
    // The whole remainder has to match, so "StrataBoxPhnt" is not taken for "BoxPhnt".
    if (path.substr(kDataPrefix.size()) == f.data_template)
      return feed_for_graphics_template(f.graphics_template, data);
  }
  return nullptr;
}

// With duplicate names the first column wins.
int column_index(const GraphDataSet &data, std::string_view name) {
  for (size_t i = 0; i < data.columns.size(); ++i) {
    if (data.columns[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace zuv::graphics
