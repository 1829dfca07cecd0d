// Graph data objects made by hand, as the procedure sends them: columns, dynamic variables
// and rows, then the render's name, template, label and description.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv::graphics::test {

inline const double kDot = standard_missing();

class GraphFixture {
 public:
  GraphFixture(const std::string &graph, const std::string &data_name, const std::string &description = "") {
    node_.name = graph;
    node_.template_path = "Lumo.Quarnel.Graphics." + graph;
    node_.description = description;
    node_.data.emplace_back();
    node_.data.back().name = data_name;
  }
  GraphFixture &num(const std::string &name) {
    OutputColumn c;
    c.name = name;
    data().columns.push_back(c);
    return *this;
  }
  GraphFixture &text(const std::string &name, int32_t length) {
    OutputColumn c;
    c.name = name;
    c.is_char = true;
    c.length = length;
    data().columns.push_back(c);
    return *this;
  }
  GraphFixture &dyn(const std::string &name, DynamicValue value) {
    set_dynamic(data().dynamic, {name, std::move(value)});
    return *this;
  }
  GraphFixture &render_dyn(const std::string &name, DynamicValue value) {
    set_dynamic(node_.dynamic, {name, std::move(value)});
    return *this;
  }
  GraphFixture &row(Row r) {
    data().rows.push_back(std::move(r));
    return *this;
  }
  GraphFixture &label(const std::string &text) {
    node_.label = text;
    return *this;
  }
  const GraphNode &node() const { return node_; }
  TableData &data() { return node_.data.back(); }

 private:
  GraphNode node_;
};

// A text cell padded to its column's width, as the bound slot holds it.
inline zuv::Cell padded(const std::string &text, size_t width) {
  std::string s = text;
  s.resize(std::max(width, s.size()), ' ');
  return s;
}

}  // namespace zuv::graphics::test
