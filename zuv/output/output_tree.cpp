/*
 * Turns a step's output tree into JSON and offers small helpers for the dynamic variables its
 * parts carry. node_json picks the writer by the node's type, and group_json calls node_json again
 * for its children, so the conversion follows the nesting of the tree. Cells go through cell_json,
 * which settles how missing values and texts look. tree_json builds the whole value in memory,
 * while dump_tree_json hands over the same text in pieces, so a change to the form of a group has
 * to be made on both paths.
 */
#include "zuv/output/output_tree.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "zuv/data/json_file.h"
#include "zuv/output/delivery.h"

namespace zuv {
namespace {

using nlohmann::json;

json text_json(std::string_view text) { return valid_utf8(right_trimmed(text)); }
// The test for empty comes before trimming: an empty label becomes null, but a label of blanks
// only becomes an empty string.
json optional_text(const std::string &text) { return text.empty() ? json(nullptr) : text_json(text); }

// Builds one object keyed by name; should two variables end up with the same key, the later value
// replaces the earlier. A missing double becomes a text, as cell_json decides its form.
json dynamic_json(const DynamicVars &vars) {
  json j = json::object();
  for (const DynamicVar &v : vars) {
    const std::string name = valid_utf8(v.name);
    if (const auto *s = std::get_if<std::string>(&v.value)) {
      j[name] = text_json(*s);
    } else if (const auto *d = std::get_if<double>(&v.value)) {
      j[name] = cell_json(*d);
    } else {
      j[name] = std::get<int32_t>(v.value);
    }
  }
  return j;
}

// The JSON object sorts its keys, so the BY variables come out by name, not in the order of the
// list.
json by_json(const ByValues &by) {
  json j = json::object();
  for (const ByValue &v : by) j[valid_utf8(v.name)] = cell_json(v.value);
  return j;
}

// Every object here is made one from the start (json::object()): a null that its first key
// turns into an object is left broken when that allocation fails. Parts are moved into their
// parent, not copied, and a tree is taken apart before it goes (dismantle_json): destroying a
// value with children takes memory, and its destructor cannot fail.

// What every table, factoid table and graph carries: its kind, name, template, label and BY
// values.
json item_json(const char *kind, std::string_view name, const std::string &template_path, const std::string &label,
               const ByValues &by) {
  json j = json::object();
  j["kind"] = kind;
  j["name"] = text_json(name);
  j["template"] = optional_text(template_path);
  j["label"] = optional_text(label);
  j["by"] = by_json(by);
  return j;
}

json format_json(const NumberFormat &f) {
  if (!f.given()) return nullptr;
  json j = json::object();
  // A negative code or decimals, or a width of 0, leaves its key out. Zero decimals is a real
  // value and is kept: width 8 with decimals 0 writes both keys.
  if (f.code >= 0) j["code"] = f.code;
  if (f.width > 0) j["width"] = f.width;
  if (f.decimals >= 0) j["decimals"] = f.decimals;
  return j;
}

json column_json(const OutputColumn &c) {
  json j = json::object();
  j["name"] = text_json(c.name);
  j["label"] = optional_text(c.label);
  j["type"] = c.is_char ? "char" : "num";
  j["format"] = format_json(c.format);
  if (c.is_char) j["length"] = c.length;
  if (!c.template_column.empty()) j["template"] = text_json(c.template_column);
  if (!c.dynamic.empty()) j["dynamic"] = dynamic_json(c.dynamic);
  return j;
}

json columns_json(const std::vector<OutputColumn> &list) {
  json columns = json::array();
  for (const OutputColumn &c : list) columns.push_back(column_json(c));
  return columns;
}

// Each row becomes a plain array, so a cell belongs to its column by position alone: rows and
// columns must keep the same order.
void put_table_data(json &j, const TableData &d) {
  j["dynamic"] = dynamic_json(d.dynamic);
  j["columns"] = columns_json(d.columns);
  json rows = json::array();
  for (const Row &r : d.rows) {
    json row = json::array();
    for (const Cell &cell : r) row.push_back(cell_json(cell));
    rows.push_back(std::move(row));
  }
  j["rows"] = std::move(rows);
}

json group_json(const GroupNode &g) {
  json j = json::object();
  j["kind"] = "group";
  j["name"] = text_json(g.name);
  j["label"] = optional_text(g.label);
  json children = json::array();
  for (const auto &child : g.children) children.push_back(node_json(*child));
  j["children"] = std::move(children);
  return j;
}

json table_json(const TableNode &t) {
  json j = item_json("table", t.data.name, t.template_path, t.label, t.by);
  put_table_data(j, t.data);
  return j;
}

json factoid_json(const FactoidNode &f) {
  json j = item_json("factoid", f.name, f.template_path, f.label, f.by);
  json rows = json::array();
  for (const FactoidRow &r : f.rows) {
    json row = json::object();
    row["label"] = text_json(r.label);
    row["value"] = cell_json(r.value);
    if (std::holds_alternative<double>(r.value)) row["format"] = format_json(r.format);
    rows.push_back(std::move(row));
  }
  j["rows"] = std::move(rows);
  return j;
}

json graph_json(const GraphNode &g) {
  json j = item_json("graph", g.name, g.template_path, g.label, g.by);
  j["description"] = optional_text(g.description);
  j["dynamic"] = dynamic_json(g.dynamic);
  json data = json::array();
  // The rows themselves are not put in the JSON, only their count and the file that holds them, so
  // this also works once the rows have been released.
  for (const auto &d : g.data) {
    json one = json::object();
    one["name"] = text_json(d->name);
    one["dynamic"] = dynamic_json(d->dynamic);
    one["columns"] = columns_json(d->columns);
    one["row_count"] = d->row_count;
    one["file"] = d->file.empty() ? json(nullptr) : json(valid_utf8(d->file));
    if (d->file.empty() && !d->file_note.empty()) one["file_note"] = valid_utf8(d->file_note);
    data.push_back(std::move(one));
  }
  j["data"] = std::move(data);
  json files = json::array();
  for (const std::string &f : g.files) files.push_back(valid_utf8(f));
  j["files"] = std::move(files);
  return j;
}

}  // namespace

// The rows are made from this->columns because the parameter of the same name has been moved from
// by then. This relies on the struct declaring columns before rows, as members are initialised in
// that order.
GraphDataSet::GraphDataSet(std::string name, std::vector<OutputColumn> columns, DynamicVars dynamic)
    : name(std::move(name)),
      columns(std::move(columns)),
      dynamic(std::move(dynamic)),
      rows(std::make_shared<GraphRows>(this->columns)) {}

DynamicVars copy_dynamic(const DynamicVars &vars) {
  DynamicVars copy;
  copy.reserve(vars.size());
  for (const DynamicVar &v : vars)
    copy.push_back(DynamicVar{v.name, std::visit([](const auto &value) { return DynamicValue(value); }, v.value)});
  return copy;
}

void set_dynamic(DynamicVars &vars, DynamicVar var) {
  for (DynamicVar &v : vars) {
    if (v.name == var.name) {
      v.value = std::move(var.value);
      return;
    }
  }
  vars.push_back(std::move(var));
}

// The pointer leads into the vector itself: a later set_dynamic that adds a variable may move the
// elements and leave it dangling.
const DynamicVar *find_dynamic(const DynamicVars &vars, std::string_view name) {
  for (const DynamicVar &v : vars) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

std::string dynamic_text(const DynamicVars &vars, std::string_view name) {
  const DynamicVar *v = find_dynamic(vars, name);
  if (v == nullptr) return {};
  if (const auto *s = std::get_if<std::string>(&v->value)) return right_trimmed(*s);
  if (const auto *d = std::get_if<double>(&v->value)) {
    // A double always keeps its fraction mark here: the double 2 gives "2.0", while the integer 2
    // gives "2" below.
    return is_missing(*d) ? missing_display_text(*d) : json(*d).dump();
  }
  return std::to_string(std::get<int32_t>(v->value));
}

json cell_json(const Cell &cell) {
  if (const double *number = std::get_if<double>(&cell)) {
    if (is_missing(*number)) return missing_json_text(*number);
    return *number;
  }
  return text_json(std::get<std::string>(cell));
}

// A node type added to the variant in OutputNode needs its own branch here, as the lambda has no
// fallback to return.
json node_json(const OutputNode &node) {
  return std::visit(
      [](const auto &n) -> json {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, GroupNode>) return group_json(n);
        if constexpr (std::is_same_v<T, TableNode>) return table_json(n);
        if constexpr (std::is_same_v<T, FactoidNode>) return factoid_json(n);
        if constexpr (std::is_same_v<T, GraphNode>) return graph_json(n);
      },
      node.content);
}

namespace {

void dump_nodes(const OutputNodes &nodes, const std::function<void(std::string_view)> &put);

void dump_node(const OutputNode &node, const std::function<void(std::string_view)> &put) {
  const auto *g = std::get_if<GroupNode>(&node.content);
  if (g == nullptr) {
    json one = node_json(node);
    // Declared after the value it guards, so it is destroyed first and takes the value apart
    // before that value's own destructor runs, also when put throws.
    const JsonDismantler<json> gone{one};
    put(one.dump());
    return;
  }
  // The keys in the order of a dumped object's: sorted.
  put("{\"children\":");
  dump_nodes(g->children, put);
  // These pieces must spell what group_json would dump. A key added there has to be added here
  // too, at its sorted place among children, kind, label and name.
  put(",\"kind\":\"group\",\"label\":" + optional_text(g->label).dump() + ",\"name\":" + text_json(g->name).dump() +
      "}");
}

void dump_nodes(const OutputNodes &nodes, const std::function<void(std::string_view)> &put) {
  put("[");
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) put(",");
    dump_node(*nodes[i], put);
  }
  put("]");
}

}  // namespace

void dump_tree_json(const OutputTree &tree, const std::function<void(std::string_view)> &put) {
  dump_nodes(tree.nodes, put);
}

json tree_json(const OutputTree &tree) {
  json nodes = json::array();
  for (const auto &node : tree.nodes) nodes.push_back(node_json(*node));
  return nodes;
}

json export_output_tree(Step &step) { return tree_json(*output_tree_of(step)); }

std::shared_ptr<const OutputTree> output_tree_of(Step &step) {
  if (OutputState *state = step.find_state<OutputState>()) return state->tree();
  return std::make_shared<const OutputTree>();
}

}  // namespace zuv
