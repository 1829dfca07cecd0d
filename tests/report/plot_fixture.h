// Runs a small program on a fixture of 3 treated and 4 control units with known scores, and
// finds its graphs in output.json, their rows in their data files. Common support is [0.3, 0.7]: treated a3 (0.9) and
// control b1 (0.1) lie outside it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/graph_data.h"
#include "tests/support/run_zuv.h"

namespace plot_test {

inline const char kData[] =
    "id,treat,p,x\na1,1,0.3,5\na2,1,0.5,7\na3,1,0.9,2\nb1,0,0.1,1\nb2,0,0.35,4\n"
    "b3,0,0.6,6\nb4,0,0.7,3\n";

// The program with the statements given after PSDATA (and before RUN), on the fixture or on
// the data given.
inline zuv::test::ZuvRun run(const std::string &statements, const std::string &data = kData) {
  const std::string program =
      "libname study 'data';\n"
      "proc quarnel data=study.d region=cs(extend=0);\n"
      "  class treat;\n"
      "  psdata treatvar=treat(treated='1') ps=p;\n" +
      statements + "\nrun;\n";
  return zuv::test::run_zuv(program, {}, {{"data/d.csv", data}});
}

// Every graph node of an output tree with the given name, in output order.
inline std::vector<nlohmann::json> graphs_in(const nlohmann::json &tree, const std::string &name) {
  std::vector<nlohmann::json> found;
  const auto walk = [&](const nlohmann::json &nodes, auto &self) -> void {
    for (const auto &node : nodes) {
      if (node.value("kind", "") == "graph" && node.value("name", "") == name) found.push_back(node);
      if (node.contains("children")) self(node["children"], self);
    }
  };
  walk(tree, walk);
  return found;
}

// With the rows of their data objects, read back from the data files.
inline std::vector<nlohmann::json> graphs(const zuv::test::ZuvRun &run, const std::string &name) {
  if (run.record.is_null()) return {};
  return graphs_in(zuv::test::with_graph_rows(run.out_dir, run.record["steps"][0]["output"]), name);
}

inline const nlohmann::json &dyn(const nlohmann::json &graph) { return graph["data"][0]["dynamic"]; }
inline const nlohmann::json &rows(const nlohmann::json &graph) { return graph["data"][0]["rows"]; }

}  // namespace plot_test
