// Templates that read their rows as they come. A data object of many rows is never kept whole
// for its drawing: each row goes at once into what the picture needs (the points of a cloud, the
// values of a box, the vertices of a curve at the page's resolution), and the render makes its
// scene from that. The same feed, given rows kept whole, makes the same scene.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "host/missing.h"
#include "zuv/graphics/graph_input.h"
#include "zuv/graphics/scene.h"
#include "zuv/output/output_tree.h"

namespace zuv::graphics {

class SceneFeed : public GraphRowFeed {
 public:
  // The graphics template whose scenes it makes, as "CDFPlot".
  virtual std::string_view graphics_template() const = 0;
  // The scene of one render (its own dynamic variables and the data object's), once every row
  // has come; a data object rendered in panels makes a scene for each.
  virtual Scene scene(const GraphInput &render) = 0;
};

// The feed of the graphics template that draws a data object bound to this data template (as
// "Lumo.Quarnel.CDFPhnt"); null for a data template whose graphs read rows kept whole.
std::shared_ptr<SceneFeed> feed_for_data_template(const std::shared_ptr<GraphDataSet> &data);
// The feed of a graphics template (its name without the prefix); null for one that reads rows
// kept whole.
std::shared_ptr<SceneFeed> feed_for_graphics_template(std::string_view name, const std::shared_ptr<GraphDataSet> &data);

// Where a data object has a column of this name; -1 when it has none.
int column_index(const GraphDataSet &data, std::string_view name);
// A row's number in a column; none when the cell is missing, a text, or there is no column.
inline std::optional<double> row_number(const GraphRowView &row, int column) {
  if (column < 0) return std::nullopt;
  const double x = row.number(static_cast<size_t>(column));
  if (is_missing(x)) return std::nullopt;
  return x;
}
// The version of a row's text in a column (GraphRowView::text_version); 0 when there is no column.
inline uint64_t text_version(const GraphRowView &row, int column) {
  return column < 0 ? 0 : row.text_version(static_cast<size_t>(column));
}
// A row's text in a column; empty when there is no column.
inline std::string_view row_text(const GraphRowView &row, int column) {
  return column < 0 ? std::string_view() : row.text(static_cast<size_t>(column));
}

// The feeds of the families of many rows.
std::shared_ptr<SceneFeed> box_feed(const std::shared_ptr<GraphDataSet> &data, bool strata);
std::shared_ptr<SceneFeed> cdf_feed(const std::shared_ptr<GraphDataSet> &data, bool strata);
std::shared_ptr<SceneFeed> cloud_feed(const std::shared_ptr<GraphDataSet> &data);
std::shared_ptr<SceneFeed> strata_cloud_feed(const std::shared_ptr<GraphDataSet> &data);
std::shared_ptr<SceneFeed> weight_cloud_feed(const std::shared_ptr<GraphDataSet> &data);

}  // namespace zuv::graphics
