// The data file of a graph: every row of its data object as CSV, compressed with gzip. The first
// line names the columns as the data object does; a number is written as the host writes CSV
// numbers (the shortest text that reads back as the same double, a missing value as ".", "._"
// or ".A" to ".Z"), a text without its right blanks. A file of a million rows is written in
// blocks, each a gzip member of its own, by several threads; any gzip reader reads the members
// as one stream.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv {

// Writes the file (made new beside `path` and renamed into place) with up to `threads` threads;
// false with the reason in *why. Running out of memory throws std::bad_alloc.
bool write_graph_data_file(const std::string &path, const std::vector<OutputColumn> &columns, const GraphRows &rows,
                           int threads, std::string *why);

// Reads a data file back for the columns given, whose types say which cells are numbers; none,
// with the reason in *why, when it cannot be read or does not hold those columns; std::bad_alloc
// when memory runs out.
std::optional<GraphRows> read_graph_data_file(const std::string &path, const std::vector<OutputColumn> &columns,
                                              std::string *why);

}  // namespace zuv
