// Optimal fixed-ratio matching of the LaLonde scores against SciPy's assignment over the same
// pairs (tests/fixtures/match/make_optimal.py), and the results of the solver's states.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/matchsets.h"
#include "tests/analysis/model_records.h"

namespace {

using analysis_test::AnalysisHost;
using analysis_test::GroupResult;
using analysis_test::ModelRun;

// Appends the match statement to a fixed score model and runs it on a host of its own, so that
// nothing carries over between cases.
ModelRun run_lalonde(const std::string &match) {
  AnalysisHost host;
  const std::string program = "proc quarnel data=study.lalonde; class treat race; "
                              "psmodel treat(treated='1') = age educ race married nodegree re74 re75; " +
                              match;
  return analysis_test::run_model(host, program, {analysis_test::lalonde_units()});
}

// Stays at zero when the lookup fails, which the comparisons with the run then show as well.
struct Reference {
  int pairs = 0, matched = 0, short_units = 0;
  double total = 0;
};

// Scans the fixture for K and the caliper; the caliper is compared as text, so "0.250" would not
// find "0.25".
Reference reference(int k, const std::string &caliper) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/lalonde_optimal.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string kk, c, pairs, total, matched, shorts;
    // Follows the column order of the file, in which the total precedes the matched count; the
    // return reorders the values for Reference.
    for (std::string *field : {&kk, &c, &pairs, &total, &matched, &shorts}) std::getline(f, *field, ',');
    if (std::stoi(kk) == k && c == caliper) return {std::stoi(pairs), std::stoi(matched), std::stoi(shorts), std::stod(total)};
  }
  ADD_FAILURE() << "no reference for K=" << k << " caliper=" << caliper;
  return {};
}

// Takes the first row with the label from a node named MatchInfo. A label that is not found fails
// the test and gives -1, and the test goes on.
double match_fact(const ModelRun &run, const std::string &label) {
  for (const auto &node : run.output) {
    if (node.value("name", "") != "MatchInfo") continue;
    for (const auto &row : node["rows"]) {
      if (row["label"] == label) return row["value"].get<double>();
    }
  }
  ADD_FAILURE() << label << " is not in MatchInfo";
  return -1;
}

double logit(double p) { return std::log(p / (1 - p)); }

// Pairs each matched control with its treated unit by match id and sums the logit distances, then
// compares that sum with the fixture and with the total the run lists.
TEST(OptimalMatch, LalondeTotalsEqualTheAssignment) {
  struct Case {
    int k;
    const char *caliper;
    const char *messages;
    double total;  // as the issue gives it
  } cases[] = {
      {1, "0.25", "250", 4.3255066870914165},
      {2, ".", "", 783.22727349273896},
      {2, "0.25", "251", 2.3336960794420198},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + c.caliper);
    const ModelRun run = run_lalonde("match distance=lps method=optimal(k=" + std::to_string(c.k) + ") caliper=" +
                                     c.caliper + ";");
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    EXPECT_EQ(c.messages, run.messages);
    const GroupResult &g = run.groups[0];
    const Reference ref = reference(c.k, c.caliper);
    std::map<int, double> trt_ps;
    std::map<int, int> per_set;
    int matched = 0, short_units = 0;
    for (const auto &t : g.trt) {
      // Id 0 means unmatched, here and in the controls' loop.
      if (t[qrn_trt_matchid] == 0) continue;
      trt_ps[static_cast<int>(t[qrn_trt_matchid])] = t[qrn_trt_ps];
      ++matched;
      short_units += t[qrn_trt_ncontrols] < c.k;
    }
    int pairs = 0;
    double total = 0;
    // Turns the caliper from standard deviations into a distance between logits; 0 stands for no
    // caliper and turns the check of the distances off.
    const double w = std::string(c.caliper) == "." ? 0 : std::stod(c.caliper) * g.scores.sd_lps;
    for (const auto &ctl : g.cntl) {
      const int id = static_cast<int>(ctl[qrn_cntl_matchid]);
      if (id == 0) continue;
      ++pairs;
      ++per_set[id];
      // at() throws for a control whose set has no treated unit.
      const double d = std::fabs(logit(trt_ps.at(id)) - logit(ctl[qrn_cntl_ps]));
      total += d;
      if (w > 0) {
        // Leaves room for rounding in the recomputed logits of a pair at the limit.
        EXPECT_LE(d, w * (1 + 1.2e-10));
      }
    }
    for (const auto &[id, n] : per_set) EXPECT_LE(n, c.k) << "set " << id;
    EXPECT_EQ(ref.pairs, pairs);
    EXPECT_EQ(ref.matched, matched);
    EXPECT_EQ(ref.short_units, short_units);
    EXPECT_NEAR(ref.total, total, 1e-7 * ref.total);
    EXPECT_NEAR(c.total, match_fact(run, "Total Absolute Difference"), 1e-7 * c.total);
    // Both numbers come from the same pairs, so they are held to 1e-9 of the total rather than the
    // 1e-7 used against the reference.
    EXPECT_NEAR(total, match_fact(run, "Total Absolute Difference"), 1e-9 * total);
    EXPECT_EQ(matched, match_fact(run, "Matched Sets"));
  }
}

}  // namespace
