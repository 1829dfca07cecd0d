// The label of a two-level CLASS covariate's rows: its name, " = " and its first level, in
// the tables, the dot plot's ticks and output.json alike; the name is cut to 20 characters
// and the level to 16, and a quote in a tick turns into a double quote as in names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report/plot_fixture.h"

namespace class_labels_test {

namespace {

using nlohmann::json;

// Each covariate has two levels among the 7 units; the first in sorted order is the shown one.
const char kData[] =
    "id,treat,p,m,status,a_rather_long_covariate_name,q\n"
    "a1,1,0.3,1,never,level_of_twenty_chars,smith\na2,1,0.5,0,current,zz,o'neil\n"
    "a3,1,0.9,1,never,zz,smith\nb1,0,0.1,0,current,level_of_twenty_chars,o'neil\n"
    "b2,0,0.35,0,never,zz,smith\nb3,0,0.6,1,current,zz,o'neil\nb4,0,0.7,0,never,zz,smith\n";

std::vector<std::string> labels_of(const json &tables, const char *name) {
  std::vector<std::string> out;
  for (const auto &t : tables) {
    if (t["name"] != name) continue;
    for (const auto &row : t["rows"]) {
      if (out.empty() || out.back() != row[0]) out.push_back(row[0]);
    }
  }
  return out;
}

TEST(ClassLabels, NameAndFirstLevelInEveryTableAndTick) {
  const auto run = plot_test::run(
      "  class treat m status a_rather_long_covariate_name q;\n"
      "  assess var=(m status a_rather_long_covariate_name q) / varinfo plots=stddiff;",
      kData);
  ASSERT_TRUE(run.record.is_object()) << run.log;
  json tables = json::array();
  const auto walk = [&](const json &nodes, auto &self) -> void {
    for (const auto &n : nodes) {
      if (n["kind"] == "table") tables.push_back(n);
      if (n.contains("children")) self(n["children"], self);
    }
  };
  walk(run.record["steps"][0]["output"], walk);
  const std::vector<std::string> expected = {"m = 0", "status = current", "a_rather_long_covari = level_of_twenty_",
                                             "q = o'neil"};
  EXPECT_EQ(expected, labels_of(tables, "StdDiff"));
  EXPECT_EQ(expected, labels_of(tables, "VarInfo"));
  for (const auto &t : tables) {
    if (t["name"] != "StdDiff") continue;
    EXPECT_EQ(39, t["columns"][0]["length"]) << "the longest label fits";
  }
  const auto plot = plot_test::graphs(run, "StdDiffPlot");
  ASSERT_EQ(1u, plot.size()) << run.log;
  EXPECT_EQ("'m = 0''status = current''a_rather_long_covari = level_of_twenty_''q = o\"neil'",
            plot_test::dyn(plot[0])["_YTicks"]);
  EXPECT_NE(std::string::npos,
            run.log.find("WARNING: A single quote in a variable name or a CLASS level is shown as a double quote"))
      << run.log;
  const std::string listing = zuv::test::file_text(run.out_dir + "/listing.txt");
  EXPECT_NE(std::string::npos, listing.find("a_rather_long_covari = level_of_twenty_  All")) << listing;
}

}  // namespace

}  // namespace class_labels_test
