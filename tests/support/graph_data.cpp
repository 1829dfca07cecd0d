/*
 * Adds the data rows of graphs to JSON trees by two routes that agree on the form of a cell,
 * because both convert it with cell_json. One walks a tree as read from output.json and loads the
 * rows from the data files it names. The other walks a live OutputTree beside its own JSON and
 * takes the rows still in memory. Both recurse into child nodes.
 */
#include "tests/support/graph_data.h"

#include <filesystem>
#include <stdexcept>

#include "zuv/output/graph_data_file.h"

namespace zuv::test {

nlohmann::json graph_rows(const std::string &out_dir, const nlohmann::json &data) {
  nlohmann::json rows = nlohmann::json::array();
  // No file name gives an empty array, while a named file that fails to read throws with its path
  // and the reason.
  if (!data.contains("file") || !data["file"].is_string()) return rows;
  std::vector<OutputColumn> columns;
  for (const auto &c : data["columns"]) {
    OutputColumn column;
    column.name = c["name"];
    column.is_char = c["type"] == "char";
    if (column.is_char) column.length = c["length"];
    columns.push_back(column);
  }
  std::string why;
  const std::string path = (std::filesystem::path(out_dir) / data["file"].get<std::string>()).string();
  const std::optional<GraphRows> read = read_graph_data_file(path, columns, &why);
  if (!read) throw std::runtime_error(path + ": " + why);
  for (size_t r = 0; r < read->size(); ++r) {
    nlohmann::json row = nlohmann::json::array();
    for (size_t c = 0; c < columns.size(); ++c) row.push_back(cell_json(read->cell(r, c)));
    rows.push_back(row);
  }
  return rows;
}

// The tree is taken by value, so the edits below leave the caller's copy as it was.
nlohmann::json with_graph_rows(const std::string &out_dir, nlohmann::json tree) {
  for (auto &node : tree) {
    if (node.value("kind", "") == "graph") {
      for (auto &data : node["data"]) data["rows"] = graph_rows(out_dir, data);
    }
    if (node.contains("children")) node["children"] = with_graph_rows(out_dir, node["children"]);
  }
  return tree;
}

namespace {

nlohmann::json rows_json(const GraphRows &rows) {
  nlohmann::json out = nlohmann::json::array();
  for (size_t r = 0; r < rows.size(); ++r) {
    nlohmann::json row = nlohmann::json::array();
    for (size_t c = 0; c < rows.column_count(); ++c) row.push_back(cell_json(rows.cell(r, c)));
    out.push_back(row);
  }
  return out;
}

// Nodes and JSON are paired by index alone, so list must come from tree_json on these same nodes
// in the same order.
void put_rows(const OutputNodes &nodes, nlohmann::json &list) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (const auto *g = std::get_if<GroupNode>(&nodes[i]->content)) put_rows(g->children, list[i]["children"]);
    if (const auto *g = std::get_if<GraphNode>(&nodes[i]->content)) {
      for (size_t k = 0; k < g->data.size(); ++k) {
        list[i]["data"][k]["rows"] = g->data[k]->rows ? rows_json(*g->data[k]->rows) : nlohmann::json::array();
      }
    }
  }
}

}  // namespace

nlohmann::json tree_json_with_rows(const OutputTree &tree) {
  nlohmann::json list = tree_json(tree);
  put_rows(tree.nodes, list);
  return list;
}

}  // namespace zuv::test
