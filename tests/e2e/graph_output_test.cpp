// The LaLonde example with every plot: output.json is a record of the graphs (their files and
// data files, not their rows), report.html shows each graph once and the step's messages, and
// both stay small.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/graph_data.h"
#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void each_graph(const json &nodes, const std::function<void(const json &)> &visit) {
  for (const auto &node : nodes) {
    if (node["kind"] == "graph") visit(node);
    if (node.contains("children")) each_graph(node["children"], visit);
  }
}

TEST(GraphOutput, TheLalondeExampleRecordsEveryGraphWithItsFilesAndStaysSmall) {
  const auto run = zuv::test::run_example("lalonde.zuv");
  ASSERT_TRUE(run.record.is_object()) << run.log;
  const fs::path out(run.out_dir);
  EXPECT_LT(fs::file_size(out / "output.json"), 1u << 20);
  EXPECT_LT(fs::file_size(out / "report.html"), 5u << 20);

  const json &step = run.record["steps"][0];
  int graphs = 0;
  each_graph(step["output"], [&](const json &g) {
    ++graphs;
    const std::string name = g["name"].get<std::string>() + " " + g["description"].get<std::string>();
    ASSERT_EQ(2u, g["files"].size()) << name;
    for (const auto &f : g["files"]) EXPECT_TRUE(fs::exists(out / f.get<std::string>())) << f;
    ASSERT_EQ(1u, g["data"].size()) << name;
    const json &data = g["data"][0];
    EXPECT_FALSE(data.contains("rows")) << name;
    ASSERT_TRUE(data["file"].is_string()) << name;
    EXPECT_EQ(data["row_count"].get<size_t>(), zuv::test::graph_rows(run.out_dir, data).size()) << name;
  });
  // StdDiffPlot; box and cloud plots of the logit and the four continuous covariates, two CDF
  // panels each; bar charts of the five CLASS covariates.
  EXPECT_EQ(26, graphs);

  // Each note and warning of the step heads its output in the report, and each graph is shown once.
  std::ifstream in(out / "report.html");
  std::stringstream html;
  html << in.rdbuf();
  int warnings = 0, notes = 0;
  for (const auto &m : step["messages"]) {
    const std::string severity = m["severity"];
    warnings += severity == "WARNING";
    notes += severity == "NOTE";
    EXPECT_LT(html.str().find(severity + ":</span> " + m["text"].get<std::string>()), html.str().find("<table"))
        << m["text"];
  }
  EXPECT_EQ(1, warnings);  // treated units without a match
  EXPECT_EQ(2, notes);     // how many they are, and the output data set's size
  size_t images = 0;
  for (size_t at = html.str().find("<img"); at != std::string::npos; at = html.str().find("<img", at + 1)) ++images;
  EXPECT_EQ(static_cast<size_t>(graphs), images);
}

}  // namespace
