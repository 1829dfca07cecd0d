// MatchInfo of every matching method on LaLonde: the option rows in their order, the method's
// whole name, and the result rows of a matched group.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/analysis/model_records.h"
#include "zuv/runtime/session.h"

namespace match_info_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::ModelRun;

struct Rows {
  std::vector<std::string> labels;
  std::string method;  // the value of Matching Method
};

// Runs one MATCH statement and gathers its MatchInfo rows. The macro has to be set on the host
// before the run that reads it. Without a MatchInfo node both members stay empty, so a comparison
// with expected rows fails.
Rows match_info(const std::string &match, bool solver_missing = false) {
  AnalysisHost host;
  if (solver_missing) host.session().set_macro("_testloadfail", "qvflowsolve");
  const ModelRun run = analysis_test::run_lalonde(host, match);
  Rows out;
  for (const auto &node : *run.output) {
    if (node.value("name", "") != "MatchInfo") continue;
    for (const auto &row : node["rows"]) {
      // Labels are appended as they come, duplicates included, so comparing the vectors checks the
      // order and number of rows as well as their names.
      out.labels.push_back(row["label"]);
      if (row["label"] == "Matching Method") out.method = row["value"];
    }
  }
  return out;
}

TEST(MatchInfo, RowsOfEveryMethod) {
  const std::vector<std::string> results = {"Matched Sets", "Matched Obs (Treated)", "Matched Obs (Control)",
                                            "Total Absolute Difference"};
  // The rows are taken by value, so each case extends its own copy and the shared results stay as
  // they are.
  auto with_results = [&](std::vector<std::string> rows) {
    rows.insert(rows.end(), results.begin(), results.end());
    return rows;
  };
  // The methods of the flow solver add the arcs it held.
  auto with_arcs = [&](std::vector<std::string> rows) {
    // The arcs row comes last, after the four results: optimal matching with a caliper expects 4
    // option rows, 4 results and 1 arcs row, 9 in all.
    rows = with_results(rows);
    rows.push_back("Arcs Held by the Solver");
    return rows;
  };
  // The cases differ in the options that add or drop a row: the seed row is expected with a random
  // order, the covariance row with the Mahalanobis distance, and no caliper row with caliper=. in
  // the statement. The order row belongs to greedy matching and is absent for replace.
  struct Case {
    const char *match;
    const char *method;
    std::vector<std::string> rows;
  } cases[] = {
      {"match method=greedy(k=1 order=random(seed=5)) distance=lps caliper=0.25;", "Greedy Nearest Neighbor",
       with_results({"Distance Metric", "Matching Method", "Controls per Treated Unit", "Order of Treated Units",
                     "Random Number Seed", "Caliper (LPS)"})},
      {"match method=replace(k=2) distance=ps caliper=.;", "Nearest Neighbor w/ Replacement",
       with_results({"Distance Metric", "Matching Method", "Controls per Treated Unit"})},
      {"match method=optimal(k=2) distance=lps caliper=0.25;", "Optimal Fixed Ratio",
       with_arcs({"Distance Metric", "Matching Method", "Controls per Treated Unit", "Caliper (LPS)"})},
      {"match method=varratio(kmin=1 kmax=3) distance=lps caliper=.;", "Optimal Variable Ratio",
       with_arcs({"Distance Metric", "Matching Method", "Minimum Controls per Treated Unit",
                  "Maximum Controls per Treated Unit"})},
      {"match method=full(kmax=3 kmaxtreated=2) distance=lps caliper=.;", "Optimal Full",
       with_arcs({"Distance Metric", "Matching Method", "Maximum Controls per Treated Unit",
                  "Maximum Treated Units per Control"})},
      {"match method=greedy(k=1) distance=mah(lps var=(age educ) / cov=pooled) caliper=0.25;",
       "Greedy Nearest Neighbor",
       with_results({"Distance Metric", "Covariance Matrix", "Matching Method", "Controls per Treated Unit",
                     "Order of Treated Units", "Caliper (LPS)"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.match);
    const Rows rows = match_info(c.match);
    // On a mismatch gtest prints both lists, and the trace above names the statement they came
    // from.
    EXPECT_EQ(c.rows, rows.labels);
    EXPECT_EQ(c.method, rows.method);
  }
  // Matching that failed: the options only.
  EXPECT_EQ(
      (std::vector<std::string>{"Distance Metric", "Matching Method", "Controls per Treated Unit", "Caliper (LPS)"}),
      match_info("match method=optimal(k=1) distance=lps caliper=0.25;", true).labels);
}

}  // namespace

}  // namespace match_info_test
