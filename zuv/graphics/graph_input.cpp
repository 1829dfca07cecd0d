/*
 * Answers a template's questions about one graph from its first data object: where a column stands
 * in the rows, and what a dynamic variable holds as a number, flag, text or list. The variable
 * getters go through dyn(), and flags and lists build on the number and text forms. The input
 * keeps only a reference and bare pointers, so the node, data object and rows must outlive it.
 */
#include "zuv/graphics/graph_input.h"

#include <cstdlib>

namespace zuv::graphics {

GraphInput::GraphInput(const GraphNode &node)
    : GraphInput(node, node.data.empty() || node.data.front() == nullptr ? nullptr : node.data.front()->rows.get()) {}

GraphInput::GraphInput(const GraphNode &node, const GraphRows *rows) : node_(node), rows_(rows) {
  if (!node.data.empty()) data_ = node.data.front().get();
}

// The index must exist both in the data object's columns and in its rows; otherwise the Column
// keeps -1 and its cells read as no value.
GraphInput::Column GraphInput::column(std::string_view name) const {
  if (data_ == nullptr || rows_ == nullptr) return {};
  for (size_t i = 0; i < data_->columns.size() && i < rows_->column_count(); ++i) {
    if (data_->columns[i].name == name) return {static_cast<int>(i)};
  }
  return {};
}

const DynamicVar *GraphInput::dyn(std::string_view name) const {
  if (const DynamicVar *v = find_dynamic(node_.dynamic, name)) return v;
  return data_ == nullptr ? nullptr : find_dynamic(data_->dynamic, name);
}

bool GraphInput::has_dyn(std::string_view name) const { return dyn(name) != nullptr; }

std::optional<double> GraphInput::dyn_number(std::string_view name) const {
  const DynamicVar *v = dyn(name);
  if (v == nullptr) return std::nullopt;
  if (const auto *d = std::get_if<double>(&v->value)) {
    if (is_missing(*d)) return std::nullopt;
    return *d;
  }
  if (const auto *i = std::get_if<int32_t>(&v->value)) return *i;
  // A number sent as text.
  const std::string s = right_trimmed(std::get<std::string>(v->value));
  char *end = nullptr;
  const double x = std::strtod(s.c_str(), &end);
  // The number must take up the whole trimmed text: "12" gives 12, while "12 kg" gives none.
  if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
  return x;
}

bool GraphInput::dyn_flag(std::string_view name, bool otherwise) const {
  const std::optional<double> x = dyn_number(name);
  return x ? *x != 0 : otherwise;
}

std::string GraphInput::dyn_text(std::string_view name) const {
  const DynamicVar *v = dyn(name);
  if (v == nullptr) return {};
  if (const auto *s = std::get_if<std::string>(&v->value)) return right_trimmed(*s);
  // A number shown as text, in the form output.json gives it.
  return dynamic_text(DynamicVars{*v}, name);
}

std::vector<std::string> GraphInput::dyn_list(std::string_view name) const { return quoted_items(dyn_text(name)); }

// A doubled quote is no escape here: it closes one item and opens the next. An opening quote
// without a closing one ends the scan and its text is dropped.
std::vector<std::string> quoted_items(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  while (true) {
    const size_t open = text.find('\'', i);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    items.push_back(right_trimmed(text.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
  return items;
}

}  // namespace zuv::graphics
