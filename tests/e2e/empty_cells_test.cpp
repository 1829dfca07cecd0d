// The LaLonde example's tables as an analyst reads them: a cell that holds the special missing
// value "_" (a statistic without a place in that row) is empty in the listing and in
// report.html, while output.json keeps the value.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace {

using nlohmann::json;

std::vector<std::string> words_of(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The first line after the heading that starts with the label, as its words.
std::vector<std::string> listing_row(const std::string &listing, const std::string &heading, const std::string &label) {
  std::istringstream in(listing.substr(listing.find(heading)));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = words_of(line);
    if (!words.empty() && words[0] == label) return words;
  }
  return {};
}

TEST(EmptyCells, TheLalondeTablesShowTheSpecialMissingValueAsAnEmptyCell) {
  const auto run = zuv::test::run_example("lalonde.zuv", {"--no-graphics"});
  ASSERT_TRUE(run.record.is_object()) << run.log;
  int underscores = 0;
  for (const auto &node : run.record["steps"][0]["output"]) {
    const auto count = [&](const json &table) {
      for (const auto &row : table["rows"]) {
        for (const auto &cell : row) underscores += cell == "_";
      }
    };
    if (node["kind"] == "table") count(node);
    for (const auto &child : node.value("children", json::array())) {
      if (child["kind"] == "table") count(child);
    }
  }
  // PSInfo's weight columns of the unweighted rows (6) and StdDiff's standard deviation and
  // percent reduction where the row has none (4 for each of its 10 variables): output.json
  // keeps them as "_".
  EXPECT_EQ(46, underscores);

  const std::string listing = zuv::test::file_text(run.out_dir + "/listing.txt");
  ASSERT_FALSE(listing.empty());
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string &w : words_of(line)) EXPECT_NE("_", w) << line;
  }
  // The All row of PSInfo has its N, then at once its mean, for each group: the weight is blank.
  const std::vector<std::string> all = listing_row(listing, "Propensity Score Information", "All");
  ASSERT_EQ(12u, all.size()) << listing;
  EXPECT_EQ("185", all[1]);
  EXPECT_EQ("0.5774", all[2]);
  EXPECT_EQ("429", all[6]);
  EXPECT_EQ("0.1822", all[7]);
  // StdDiff's All row of age: mean difference, standard deviation, standardized difference, a
  // blank percent reduction, variance ratio.
  const std::vector<std::string> age = listing_row(listing, "Standardized Mean Differences", "age");
  EXPECT_EQ((std::vector<std::string>{"age", "All", "-2.2141", "9.1528", "-0.2419", "0.4400"}), age);

  const std::string html = zuv::test::file_text(run.out_dir + "/report.html");
  EXPECT_EQ(0, zuv::test::count_of(html, ">_<")) << "a cell shows _";
  EXPECT_EQ(underscores, zuv::test::count_of(html, "<td class=\"num\"></td>"));
}

}  // namespace
