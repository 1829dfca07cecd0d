// What the listing and the report show of a table: its title, captions, column headers,
// spanning headers, formatted cells and footnotes, as its template and dynamic variables say.
#pragma once

#include <string>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv {

struct LaidColumn {
  std::string header;
  bool numeric = true;
  int width = 0;  // the width of a number column's format: the least width it takes
};

struct LaidSpan {
  size_t first = 0;  // the columns it spans, inclusive
  size_t last = 0;
  std::string text;
};

struct TableLayout {
  std::string title;
  std::vector<std::string> captions;
  std::vector<LaidColumn> columns;
  std::vector<LaidSpan> spans;  // in column order, never overlapping
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> footnotes;
};

struct FactoidLine {
  std::string label;
  std::string value;
  bool numeric = false;
  int width = 0;  // a number's format width: it is right-aligned within it
};

struct FactoidLayout {
  std::string title;
  std::vector<FactoidLine> lines;
};

TableLayout lay_out_table(const TableNode &table);
FactoidLayout lay_out_factoid(const FactoidNode &factoid);

}  // namespace zuv
