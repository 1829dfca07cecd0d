// The drawn files of a step's graphs: each graph of the tree is built from its template and
// written to graphs/ as SVG and PNG, and the graph lists its files (relative to the output
// folder). Names come from the step, the BY group and the graph, so they are the same in
// every run of a program.
#pragma once

#include <string>
#include <vector>

#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace zuv::graphics {

struct DrawnGraphs {
  int drawn = 0;
  std::vector<std::string> unwritten;  // the file names of graphs whose files could not be written
};

// A graph whose template this host does not have, or whose files cannot be written, lists no
// files.
DrawnGraphs draw_graphs(OutputTree &tree, const std::string &out_dir, int step_index);

// After a step: draws its graphs, unless graphics are off (OPTIONS NOGRAPHICS, --no-graphics).
DrawnGraphs draw_step_graphs(Step &step, bool graphics_on, const std::string &out_dir);

// The file name of a graph, without folder and extension.
std::string graph_file_stem(int step_index, int by_group, const GraphNode &graph);

}  // namespace zuv::graphics
