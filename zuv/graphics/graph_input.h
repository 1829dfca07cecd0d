// What a render hands a template: the rows and dynamic variables of the graph's data object,
// read by column, with the host's missing values as "no value". Templates look a column up once
// by name and then read every row of it through its Column, in row order, straight from the
// data object's rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv::graphics {

class GraphInput {
 public:
  // A column of the data object; none when the data object has no column of that name.
  struct Column {
    int index = -1;
    explicit operator bool() const { return index >= 0; }
  };

  explicit GraphInput(const GraphNode &node);
  // With the rows of its first data object given (a drawing on another thread holds them).
  GraphInput(const GraphNode &node, const GraphRows *rows);

  const GraphNode &node() const { return node_; }
  size_t rows() const { return rows_ ? rows_->size() : 0; }
  Column column(std::string_view name) const;
  bool has_column(std::string_view name) const { return static_cast<bool>(column(name)); }
  // A row's number; none when the cell is missing, a text, or the column is not there.
  std::optional<double> number(size_t row, Column column) const {
    if (!column || row >= rows() || rows_->is_text(static_cast<size_t>(column.index))) return std::nullopt;
    const double x = rows_->number(row, static_cast<size_t>(column.index));
    if (is_missing(x)) return std::nullopt;
    return x;
  }
  std::optional<double> number(size_t row, std::string_view name) const { return number(row, column(name)); }
  // A row's text without its right blanks; empty when the column is not there.
  std::string_view text(size_t row, Column column) const {
    if (!column || row >= rows()) return {};
    return rows_->text(row, static_cast<size_t>(column.index));
  }
  std::string text(size_t row, std::string_view name) const { return std::string(text(row, column(name))); }

  // Dynamic variables: the render's own (such as a panel number) before the data object's.
  std::optional<double> dyn_number(std::string_view name) const;
  bool dyn_flag(std::string_view name, bool otherwise = false) const;
  std::string dyn_text(std::string_view name) const;
  bool has_dyn(std::string_view name) const;
  // A quoted list such as 'All''Region': its items, each without right blanks.
  std::vector<std::string> dyn_list(std::string_view name) const;

 private:
  const DynamicVar *dyn(std::string_view name) const;

  const GraphNode &node_;
  const GraphDataSet *data_ = nullptr;
  const GraphRows *rows_ = nullptr;
};

std::vector<std::string> quoted_items(std::string_view text);

}  // namespace zuv::graphics
