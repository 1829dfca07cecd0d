// The rows of graphs' data objects, read back from their data files into the form output.json
// gives cells: numbers, texts without right blanks, missing values as ".", "_" or ".A" to ".Z".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "zuv/output/output_tree.h"

namespace zuv::test {

// The rows of one data object of a graph node ("data" entry of output.json); empty without a file.
nlohmann::json graph_rows(const std::string &out_dir, const nlohmann::json &data);

// The tree with "rows" put back into every data object of every graph that has a data file.
nlohmann::json with_graph_rows(const std::string &out_dir, nlohmann::json tree);

// The JSON of a tree whose graphs still hold their rows (a step without graph files), with
// "rows" in every data object of every graph.
nlohmann::json tree_json_with_rows(const OutputTree &tree);

}  // namespace zuv::test
