// Graph data objects made by hand, as the procedure sends them: columns, dynamic variables
// and rows, then the render's name, template, label and description.
#pragma once

#include <cmath>
#include <memory>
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
    node_.data.push_back(std::make_shared<GraphDataSet>());
    node_.data.back()->name = data_name;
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
    rows_.push_back(std::move(r));
    return *this;
  }
  GraphFixture &label(const std::string &text) {
    node_.label = text;
    return *this;
  }
  // A graph of its own: its data object is made afresh, rows and all.
  GraphNode node() const {
    GraphNode g = node_;
    g.data.front() = std::make_shared<GraphDataSet>(node_.data.front()->name, node_.data.front()->columns,
                                                    node_.data.front()->dynamic);
    for (const Row &r : rows_) g.data.front()->rows->push_back(r);
    g.data.front()->row_count = rows_.size();
    return g;
  }
  GraphDataSet &data() { return *node_.data.back(); }

 private:
  GraphNode node_;
  std::vector<Row> rows_;
};

// The first data object of a graph, and its rows.
inline GraphDataSet &data_of(GraphNode &g) { return *g.data.front(); }
inline const GraphDataSet &data_of(const GraphNode &g) { return *g.data.front(); }
inline GraphRows &rows_of(GraphNode &g) { return *g.data.front()->rows; }
inline const GraphRows &rows_of(const GraphNode &g) { return *g.data.front()->rows; }

// The rows of a graph with `before` ahead of them and `after` behind.
inline void add_rows(GraphNode &g, const std::vector<Row> &before, const std::vector<Row> &after) {
  const GraphRows &old = rows_of(g);
  auto rows = std::make_shared<GraphRows>(data_of(g).columns);
  for (const Row &r : before) rows->push_back(r);
  for (size_t i = 0; i < old.size(); ++i) {
    Row r;
    for (size_t c = 0; c < old.column_count(); ++c) r.push_back(old.cell(i, c));
    rows->push_back(r);
  }
  for (const Row &r : after) rows->push_back(r);
  data_of(g).rows = rows;
}

// Every cell of every row replaced by what `change` makes of it.
template <typename Change>
void change_cells(GraphNode &g, Change change) {
  GraphRows &rows = rows_of(g);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows.column_count(); ++c) {
      zuv::Cell cell = rows.cell(r, c);
      change(cell);
      rows.set(r, c, cell);
    }
  }
}

// A text cell padded to its column's width, as the bound slot holds it.
inline zuv::Cell padded(const std::string &text, size_t width) {
  std::string s = text;
  s.resize(std::max(width, s.size()), ' ');
  return s;
}

}  // namespace zuv::graphics::test
