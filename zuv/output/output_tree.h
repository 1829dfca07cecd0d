// The output tree of a step, as output.json records it and the renderers show it: groups,
// template-bound tables, factoid tables and graphs, each headed by the BY values of the group
// it was delivered for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zuv/output/by_values.h"
#include "zuv/output/cells.h"
#include "zuv/output/formats.h"
#include "zuv/output/graph_rows.h"
#include "zuv/runtime/step.h"

namespace zuv {

// A dynamic variable: a text, a number, or an integer (flags and integers alike).
using DynamicValue = std::variant<std::string, double, int32_t>;
struct DynamicVar {
  std::string name;
  DynamicValue value;
};
using DynamicVars = std::vector<DynamicVar>;

// A copy of the variables that a failed allocation leaves as if it had not begun. A text value is
// made by the variant's converting constructor: the library's copy of a variant that holds a
// text does not survive the text's allocation failing (it destroys an alternative it never made).
DynamicVars copy_dynamic(const DynamicVars &vars);

// Sets a variable, replacing an earlier one of the same name in its place.
void set_dynamic(DynamicVars &vars, DynamicVar var);
const DynamicVar *find_dynamic(const DynamicVars &vars, std::string_view name);
// A variable's value as a text (numbers in their shortest exact form); empty when absent.
std::string dynamic_text(const DynamicVars &vars, std::string_view name);

struct OutputColumn {
  std::string name;
  std::string label;            // empty: none given
  std::string template_column;  // the template's column it stands for, when given
  bool is_char = false;
  int32_t length = 8;  // bytes of a cell: 8 for a number, the text's length
  NumberFormat format;
  DynamicVars dynamic;  // variables tied to the column
};

using Row = std::vector<Cell>;

// Columns, dynamic variables and rows: the body of a table and the data of a graph.
struct TableData {
  std::string name;
  std::vector<OutputColumn> columns;
  DynamicVars dynamic;
  std::vector<Row> rows;
};

struct TableNode {
  std::string template_path;
  std::string label;
  ByValues by;
  TableData data;
};

struct FactoidRow {
  std::string label;
  Cell value;
  NumberFormat format;  // numbers only
};

struct FactoidNode {
  std::string name;
  std::string template_path;
  std::string label;
  ByValues by;
  std::vector<FactoidRow> rows;
};

// The data object of a graph as its renders share it: its columns and dynamic variables, its
// rows as long as they are kept, and what reads them as they come.
struct GraphDataSet {
  std::string name;
  std::string template_path;  // the data template it was bound to
  std::vector<OutputColumn> columns;
  DynamicVars dynamic;
  std::shared_ptr<GraphRows> rows;       // null once released or past keep_limit; complete once its graphs draw from it
  size_t keep_limit = SIZE_MAX;          // rows are kept while there are no more than this
  std::shared_ptr<GraphRowFeed> feed;    // each row as it comes, when set
  std::shared_ptr<GraphRowQueue> queue;  // or, when set, the feed's rows go through it to its thread
  bool out_of_memory = false;            // a row could not be kept or read: the rest are not tried
  size_t row_count = 0;                  // the rows sent, also after they are released
  std::string file;                      // the data file relative to the output folder; empty: none
  std::string file_note;                 // why there is none, when the host chose not to write it or could not

  GraphDataSet() = default;
  GraphDataSet(std::string name, std::vector<OutputColumn> columns, DynamicVars dynamic);
};

struct GraphNode {
  std::string name;
  std::string template_path;
  std::string label;
  std::string description;
  ByValues by;
  DynamicVars dynamic;
  std::vector<std::shared_ptr<GraphDataSet>> data;  // each data object it is drawn from
  std::vector<std::string> files;                   // drawn files, relative to the output folder
};

struct OutputNode;
using OutputNodes = std::vector<std::unique_ptr<OutputNode>>;

struct GroupNode {
  std::string name;
  std::string label;
  OutputNodes children;
};

struct OutputNode {
  std::variant<GroupNode, TableNode, FactoidNode, GraphNode> content;
};

struct OutputTree {
  std::string proc_label;  // the procedure's output label; empty when it set none
  // The data set whose BY groups the step walked, and its BY variables; empty when it read none.
  std::string input;
  std::vector<std::string> by_variables;
  OutputNodes nodes;
};

// A cell as output.json holds it: a number that reads back to the same double, a text without
// its right blanks, or a missing value as ".", "_" or ".A" to ".Z".
nlohmann::json cell_json(const Cell &cell);
nlohmann::json node_json(const OutputNode &node);
nlohmann::json tree_json(const OutputTree &tree);
// The text of tree_json(tree).dump(), handed over piece by piece (a group's children one at a
// time), so a large tree is never held whole as JSON.
void dump_tree_json(const OutputTree &tree, const std::function<void(std::string_view)> &put);

// The groups, tables and graphs the step delivered (an empty array when it delivered none).
nlohmann::json export_output_tree(Step &step);

// The step's tree, for the renderers; an empty tree when the step delivered nothing.
std::shared_ptr<const OutputTree> output_tree_of(Step &step);

}  // namespace zuv
