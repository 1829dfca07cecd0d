// The matched sample on a small group: a control matched to three treated units under
// REPLACE counts once in Matched and three times in Weighted, and a single matched control
// leaves the pooled SD missing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "frame/procedure.h"
#include "tests/analysis/analysis_fixture.h"
#include "zuv/output/output_tree.h"

namespace matchbal_test {

namespace {

using analysis_test::AnalysisHost;
using nlohmann::json;

// Searches depth first, a node before its children, and returns the first node with the name, or
// null. The pointer leads into the tree passed in, so the tree must outlive it; the tests keep
// theirs in a local variable.
const json *find(const json &tree, const std::string &name) {
  for (const auto &node : tree) {
    if (node.value("name", "") == name) return &node;
    if (node.contains("children")) {
      if (const json *inner = find(node["children"], name)) return inner;
    }
  }
  return nullptr;
}

// Returns a row as a map from column name to cell, so the tests do not depend on the order of the
// columns. If no row fits, the test is marked failed and the map is empty, on which at() then
// throws.
std::map<std::string, json> row_of(const json &table, const std::string &sample) {
  for (const auto &row : table["rows"]) {
    std::map<std::string, json> cells;
    // Cells have no names of their own; the cell at position c belongs to column c.
    for (size_t c = 0; c < table["columns"].size(); ++c) cells[table["columns"][c]["name"]] = row[c];
    std::string s = cells["Obs"];
    // Cuts trailing blanks before comparing. For a cell of blanks alone, find_last_not_of gives
    // npos, npos + 1 wraps to 0, and the whole text is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    if (s == sample) return cells;
  }
  ADD_FAILURE() << "no row " << sample;
  return {};
}

// The treated scores 0.30, 0.31 and 0.32 all lie nearest to the control at 0.305, whose x is 7;
// the controls at 0.70 and 0.10 are far off and stay unmatched. So one control serves three
// treated units, and its mean is 7 with or without weights.
TEST(MatchedBalance, AReusedControlWeighsItsTreatedUnits) {
  AnalysisHost host;
  host.write("d", "treat,p,x\n1,0.30,1\n1,0.31,2\n1,0.32,4\n0,0.305,7\n0,0.70,9\n0,0.10,3\n");
  zuv::Step &step =
      host.run([] { qrn_main(); },
               "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p;"
               " match method=replace distance=ps; assess var=(x) / varinfo;");
  const json tree = zuv::export_output_tree(step);
  const json *varinfo = find(tree, "VarInfo");
  ASSERT_NE(nullptr, varinfo) << analysis_test::message_list(step);
  const auto matched = row_of(*varinfo, "Matched");
  // This row counts a control once, however many treated units it serves.
  EXPECT_EQ(3.0, matched.at("TreatedN").get<double>());
  EXPECT_EQ(1.0, matched.at("ControlN").get<double>());
  EXPECT_EQ(7.0, matched.at("ControlMean").get<double>());
  EXPECT_EQ("_", matched.at("ControlStdDev"));  // one control: no variance
  const auto weighted = row_of(*varinfo, "Weighted Matched");
  EXPECT_EQ(1.0, weighted.at("ControlN").get<double>());
  // The control weighs 1 for each of its three treated units, which brings its weight up to that
  // of the treated side.
  EXPECT_EQ(3.0, weighted.at("ControlWeight").get<double>());
  EXPECT_EQ(3.0, weighted.at("TreatedWeight").get<double>());
  EXPECT_NEAR(7.0, weighted.at("ControlMean").get<double>(), 1e-12);
  EXPECT_NEAR(0.0, weighted.at("ControlStdDev").get<double>(), 1e-12);  // three equal weighted values

  const json *stddiff = find(tree, "StdDiff");
  ASSERT_NE(nullptr, stddiff);
  const auto m = row_of(*stddiff, "Matched");
  // The difference is treated minus control: the treated x values 1, 2 and 4 average 7/3, giving
  // about -4.67.
  EXPECT_NEAR(7.0 / 3 - 7.0, m.at("MeanDiff").get<double>(), 1e-12);

  const json *info = find(tree, "MatchInfo");
  ASSERT_NE(nullptr, info);
}

// The treated scores 0.40 and 0.50 are both 0.05 from 0.45 and further from the other controls,
// and 0.30 is nearest to 0.31. The table lists the controls by falling number of treated units
// served.
TEST(MatchedBalance, MatchMostObsListsTheControlsReusedMost) {
  AnalysisHost host;
  // Under REPLACE the control at 0.45 serves two treated units, 0.31 one, 0.90 none.
  host.write("d", "treat,p\n1,0.30\n1,0.40\n1,0.50\n0,0.31\n0,0.45\n0,0.90\n");
  zuv::Step &step =
      host.run([] { qrn_main(); },
               "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p;"
               " match method=replace distance=ps; assess ps / nmatchmost=5;");
  const json tree = zuv::export_output_tree(step);
  const json *table = find(tree, "MatchMostObs");
  ASSERT_NE(nullptr, table) << analysis_test::message_list(step);
  std::vector<std::string> columns;
  for (const auto &c : (*table)["columns"]) columns.push_back(c["name"]);
  // This run lists controls alone; the columns for treated units appear in the full matching
  // below.
  EXPECT_EQ((std::vector<std::string>{"ControlObs", "MatchedTreated"}), columns);
  const auto &rows = (*table)["rows"];
  ASSERT_EQ(3u, rows.size());  // two entries are empty on both sides: no rows
  // Pairs of observation number and treated units served. The three treated rows come first in the
  // data, so the control at 0.45 is observation 5.
  const double expected[3][2] = {{5, 2}, {4, 1}, {6, 0}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(expected[r][0], rows[r][0].get<double>()) << r;
    EXPECT_EQ(expected[r][1], rows[r][1].get<double>()) << r;
  }
}

// The unit at 0.30 is close to the controls 0.28 and 0.31, and the one at 0.60 to 0.59 and 0.62,
// so two sets of one treated unit and two controls are within kmax=3.
TEST(MatchedBalance, MatchMostObsWithUnevenSides) {
  AnalysisHost host;
  // Full matching of two treated units and four controls: the treated list holds two entries
  // of three, so its cells of the third row show ".".
  host.write("d", "treat,p\n1,0.30\n1,0.60\n0,0.28\n0,0.31\n0,0.59\n0,0.62\n");
  zuv::Step &step =
      host.run([] { qrn_main(); },
               "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p;"
               " match method=full(kmax=3) distance=ps; assess ps / nmatchmost=3;");
  const json tree = zuv::export_output_tree(step);
  const json *table = find(tree, "MatchMostObs");
  ASSERT_NE(nullptr, table) << analysis_test::message_list(step);
  std::vector<std::string> columns;
  for (const auto &c : (*table)["columns"]) columns.push_back(c["name"]);
  EXPECT_EQ((std::vector<std::string>{"TreatedObs", "MatchedControl", "ControlObs", "MatchedTreated"}), columns);
  const auto &rows = (*table)["rows"];
  // The longer side sets the number of rows: three of the four controls are listed, as
  // nmatchmost=3 asks.
  ASSERT_EQ(3u, rows.size()) << rows.dump();
  for (int r = 0; r < 2; ++r) EXPECT_TRUE(rows[r][0].is_number()) << rows.dump();
  // An empty cell is exported as the text ".", not as a number, so it is compared as a string.
  EXPECT_EQ(".", rows[2][0]);
  EXPECT_EQ(".", rows[2][1]);
  // The last column counts the treated units in the control's set, which is one for each control
  // listed.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(1.0, rows[r][3].get<double>()) << rows.dump();
}

}  // namespace

}  // namespace matchbal_test
