// LaLonde with every plot under matching, weighting and strata: each family the form allows
// is rendered, its files are listed on the graph node and written, and report.html shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/report/plot_fixture.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;

// The form goes between the model and the assess statement, so the three runs differ in nothing
// else. The expected counts rest on the assess list: lps, age, educ, re74 and re75 are the five
// continuous variables, married and nodegree the two CLASS ones. race is in the model but not
// assessed, so it adds no graphs.
std::string program(const std::string &form) {
  return "libname study '" + zuv::test::source_path("examples/data") +
         "';\n"
         "proc quarnel data=study.lalonde region=cs(extend=0.025);\n"
         "  class treat race married nodegree;\n"
         "  psmodel treat(treated='1') = age educ race married nodegree re74 re75;\n  " +
         form + "\n  assess lps var=(age educ married nodegree re74 re75) / plots=all;\nrun;\n";
}

// Walks the tree depth first and adds to what the caller passes in without clearing it, so both
// containers must start empty for a fresh count.
void count_graphs(const nlohmann::json &nodes, std::map<std::string, int> *count, std::vector<std::string> *files) {
  for (const auto &node : nodes) {
    if (node.value("kind", "") == "graph") {
      ++(*count)[node["name"].get<std::string>()];
      for (const auto &f : node["files"]) files->push_back(f);
    }
    if (node.contains("children")) count_graphs(node["children"], count, files);
  }
}

TEST(LalondePlots, EveryFamilyOfEachForm) {
  struct Case {
    const char *form;
    // Matching has four sample groups, which the CDF plot splits into panels of three, so five
    // variables give 10 renders instead of 5. The forms total 23, 19 and 41 renders.
    std::map<std::string, int> graphs;  // renders per family: one per variable or panel
  } cases[] = {
      {"match method=greedy(k=1) distance=lps caliper=0.25;",
       {{"StdDiffPlot", 1}, {"BoxPlot", 5}, {"CDFPlot", 10}, {"BarChart", 2}, {"CloudPlot", 5}}},
      {"psweight weight=atewgt;",
       {{"StdDiffPlot", 1}, {"BoxPlot", 5}, {"CDFPlot", 5}, {"BarChart", 2}, {"CloudPlot", 5}, {"WgtCloudPlot", 1}}},
      {"strata nstrata=5;",
       {{"StdDiffPlot", 1},
        {"BoxPlot", 5},
        {"CDFPlot", 5},
        {"BarChart", 2},
        {"CloudPlot", 5},
        {"StrataBoxPlot", 5},
        {"StrataCDFPlot", 10},
        {"StrataCloudPlot", 5},
        {"StrataStdDiffPlot", 1},
        {"StrataBarChart", 2}}},
  };
  for (const Case &c : cases) {
    const auto run = zuv::test::run_zuv(program(c.form));
    ASSERT_FALSE(run.record.is_null()) << c.form << "\n" << run.log;
    std::map<std::string, int> count;
    std::vector<std::string> files;
    count_graphs(run.record["steps"][0]["output"], &count, &files);
    // Comparing whole maps also catches a family that should not have been drawn, such as a weight
    // cloud under matching.
    EXPECT_EQ(c.graphs, count) << c.form;
    int png = 0;
    for (const std::string &f : files) {
      EXPECT_TRUE(fs::exists(fs::path(run.out_dir) / f)) << f;
      png += f.ends_with(".png") ? 1 : 0;
    }
    int renders = 0;
    for (const auto &[name, n] : c.graphs) renders += n;
    // Each render lists two files, exactly one of them a PNG: matching's 23 renders give 46 files.
    EXPECT_EQ(2 * renders, static_cast<int>(files.size())) << c.form;
    EXPECT_EQ(renders, png) << c.form;
    // Every sample's curves reach 100, the matched ones included.
    std::map<std::string, double> top;
    const auto walk = [&](const nlohmann::json &nodes, auto &self) -> void {
      for (const auto &node : nodes) {
        if (node.value("kind", "") == "graph" && node["name"] == "CDFPlot") {
          for (const auto &row : node["data"][0]["rows"]) {
            // Band rows hold "." in the fourth column, so the number test keeps only curve rows. A
            // sample's first lookup starts its maximum at 0.
            if (row[0].is_string() && row[3].is_number()) top[row[0]] = std::max(top[row[0]], row[3].get<double>());
          }
        }
        if (node.contains("children")) self(node["children"], self);
      }
    };
    walk(zuv::test::with_graph_rows(run.out_dir, run.record["steps"][0]["output"]), walk);
    // With no curves found, the loop below would pass without checking anything.
    EXPECT_FALSE(top.empty()) << c.form;
    for (const auto &[sample, y] : top) EXPECT_NEAR(100.0, y, 1e-9) << c.form << " " << sample;
    if (std::string(c.form).starts_with("match")) {
      // All, region, matched and weighted matched observations.
      EXPECT_EQ(4u, top.size()) << c.form;
    }
    std::ifstream in(fs::path(run.out_dir) / "report.html");
    std::stringstream html;
    html << in.rdbuf();
    size_t images = 0;
    for (size_t at = html.str().find("<img"); at != std::string::npos; at = html.str().find("<img", at + 1)) ++images;
    EXPECT_EQ(static_cast<size_t>(renders), images) << c.form;
  }
}

}  // namespace
