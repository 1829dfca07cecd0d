// The LaLonde example as a new user reads it: the log holds only the caliper's warning and the
// count that follows it, every row of a two-level CLASS covariate names the level it shows
// wherever it appears, and the 0/1 covariates get bar charts rather than box plots.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace {

using nlohmann::json;

// Runs the example on the first call and hands the same const result to each test in this process,
// so the program is not run again per test and no test can alter what another reads.
const zuv::test::ZuvRun &example() {
  static const zuv::test::ZuvRun run = zuv::test::run_example("lalonde.zuv");
  return run;
}

// Depth first, each parent before its children, so a table or graph is found however deeply it is
// nested.
void each_node(const json &nodes, const std::function<void(const json &)> &visit) {
  for (const auto &node : nodes) {
    visit(node);
    if (node.contains("children")) each_node(node["children"], visit);
  }
}

TEST(ExampleReport, TheLogHoldsOnlyTheCaliperWarningAndItsCount) {
  const auto &run = example();
  EXPECT_EQ(1, run.exit_status) << run.log;
  // Counts the word anywhere in the log, so a second warning of whatever kind fails here.
  EXPECT_EQ(1, zuv::test::count_of(run.log, "WARNING"));
  EXPECT_EQ(std::string::npos, run.log.find("race")) << run.log;
  // 180 treated units in the region, 116 of them matched.
  EXPECT_NE(std::string::npos,
            run.log.find("WARNING: Some treated units in the support region have no matched control.\n"
                         "NOTE: 64 of the 180 treated units in the support region have no matched control.\n"))
      << run.log;
}

TEST(ExampleReport, EveryRowOfATwoLevelClassCovariateNamesItsLevel) {
  const auto &run = example();
  // Must stop the test here: the lookups in the record below need an object.
  ASSERT_TRUE(run.record.is_object()) << run.log;
  const std::string listing = zuv::test::file_text(run.out_dir + "/listing.txt");
  const std::string html = zuv::test::file_text(run.out_dir + "/report.html");
  for (const char *name : {"married", "nodegree", "black", "hispan", "white"}) {
    const std::string label = std::string(name) + " = 0";
    SCOPED_TRACE(label);
    // StdDiff: All, Region, Matched and Weighted Matched.
    EXPECT_EQ(4, zuv::test::count_of(listing, "  " + label + "  "));
    // The surrounding tags pin the whole cell, so a longer text that merely contains the label
    // does not count.
    EXPECT_EQ(4, zuv::test::count_of(html, "<td class=\"text\">" + label + "</td>"));
  }
  std::string ticks, svg;
  // A set drops order and repeats; the order of the labels is checked through ticks instead.
  std::set<std::string> stddiff_labels;
  each_node(run.record["steps"][0]["output"], [&](const json &node) {
    // The kind is tested first, so the name is looked up only on tables here and on graphs below.
    if (node["kind"] == "table" && node["name"] == "StdDiff") {
      for (const auto &row : node["rows"]) stddiff_labels.insert(row[0].get<std::string>());
    }
    if (node["kind"] == "graph" && node["name"] == "StdDiffPlot") {
      ticks = node["data"][0]["dynamic"]["_YTicks"];
      for (const auto &f : node["files"]) {
        if (f.get<std::string>().ends_with(".svg"))
          svg = zuv::test::file_text(run.out_dir + "/" + f.get<std::string>());
      }
    }
  });
  EXPECT_EQ((std::set<std::string>{"Logit Prop Score", "age", "educ", "re74", "re75", "black = 0", "hispan = 0",
                                   "white = 0", "married = 0", "nodegree = 0"}),
            stddiff_labels);
  // Labels are quoted and run together without a separator. If no StdDiffPlot was visited, ticks
  // is still empty and this fails.
  EXPECT_EQ("'Logit Prop Score''age''educ''re74''re75''black = 0''hispan = 0''white = 0''married = 0''nodegree = 0'",
            ticks);
  EXPECT_EQ(1, zuv::test::count_of(svg, ">married = 0</text>")) << "the plot's tick";
}

TEST(ExampleReport, ZeroOneCovariatesHaveBarChartsAndNoBoxPlots) {
  const auto &run = example();
  std::set<std::string> bars, boxes;
  each_node(run.record["steps"][0]["output"], [&](const json &node) {
    // Leaves only this visit; each_node still goes on to the node's children.
    if (node["kind"] != "graph") return;
    if (node["name"] == "BarChart") bars.insert(node["description"].get<std::string>());
    if (node["name"] == "BoxPlot") boxes.insert(node["description"].get<std::string>());
  });
  EXPECT_EQ((std::set<std::string>{"black", "hispan", "white", "married", "nodegree"}), bars);
  // Equality also rules out extras: a box plot of married would add a sixth name and fail.
  EXPECT_EQ((std::set<std::string>{"Logit Prop Score", "age", "educ", "re74", "re75"}), boxes);
}

}  // namespace
