// What a render hands a template: the rows and dynamic variables of the graph's data object,
// read by column name, with the host's missing values as "no value".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv::graphics {

class GraphInput {
 public:
  explicit GraphInput(const GraphNode &node);

  const GraphNode &node() const { return node_; }
  size_t rows() const { return data_ ? data_->rows.size() : 0; }
  bool has_column(std::string_view name) const { return column(name) >= 0; }
  // A row's number; none when the cell is missing, a text, or the column is not there.
  std::optional<double> number(size_t row, std::string_view column) const;
  // A row's text without its right blanks; empty when the column is not there.
  std::string text(size_t row, std::string_view column) const;

  // Dynamic variables: the render's own (such as a panel number) before the data object's.
  std::optional<double> dyn_number(std::string_view name) const;
  bool dyn_flag(std::string_view name, bool otherwise = false) const;
  std::string dyn_text(std::string_view name) const;
  bool has_dyn(std::string_view name) const;
  // A quoted list such as 'All''Region': its items, each without right blanks.
  std::vector<std::string> dyn_list(std::string_view name) const;

 private:
  int column(std::string_view name) const;
  const DynamicVar *dyn(std::string_view name) const;

  const GraphNode &node_;
  const TableData *data_ = nullptr;
};

std::vector<std::string> quoted_items(std::string_view text);

}  // namespace zuv::graphics
