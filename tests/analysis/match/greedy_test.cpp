// Greedy matching of the LaLonde scores against an independent greedy written from the rules
// (tests/fixtures/match/make_greedy.py), and the match sets written into the treated and
// control records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/match/sets.h"
#include "tests/analysis/model_records.h"

namespace match_greedy_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::GroupResult;
using analysis_test::ModelRun;

using analysis_test::run_lalonde;

// Reference pairs of one case: treated observation number -> control score.
struct Reference {
  std::map<int, double> control_ps;
  std::map<int, std::vector<double>> controls;  // K > 1: every control of the unit
  // Sum of the distances of the case's rows, one per pair; the test compares its own recomputed
  // total with it.
  double total = 0;
};

// Keeps the rows of one case. The order, caliper and exact fields are compared as text, so they
// must be spelled as in the file: "0.25" does not select a row written "0.250". A case with no
// rows gives an empty reference, and the test then stops at its first matched unit.
Reference reference(const std::string &order, const std::string &caliper, int k, const std::string &exact) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/lalonde_greedy.csv"));
  Reference r;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string o, c, kk, e, obs, ps, d;
    std::getline(f, o, ',');
    std::getline(f, c, ',');
    std::getline(f, kk, ',');
    std::getline(f, e, ',');
    std::getline(f, obs, ',');
    std::getline(f, ps, ',');
    std::getline(f, d, ',');
    if (o != order || c != caliper || std::stoi(kk) != k || e != exact) continue;
    r.control_ps[std::stoi(obs)] = std::stod(ps);
    // One row is one pair, so with k=2 a treated unit met on two rows gathers both scores here.
    r.controls[std::stoi(obs)].push_back(std::stod(ps));
    r.total += std::stod(d);
  }
  return r;
}

// Searches the top level only. The pointer refers into the tree, which must outlive it; null when
// no node has the name.
const nlohmann::json *find_node(const nlohmann::json &tree, const std::string &name) {
  for (const auto &node : tree) {
    if (node.value("name", "") == name) return &node;
  }
  return nullptr;
}

// Empty when the run wrote no MatchInfo; the at() calls of the test then throw, which fails it.
std::map<std::string, nlohmann::json> match_info(const ModelRun &run) {
  std::map<std::string, nlohmann::json> facts;
  const nlohmann::json *info = find_node(*run.output, "MatchInfo");
  if (info == nullptr) return facts;
  for (const auto &row : (*info)["rows"]) facts[row["label"]] = row["value"];
  return facts;
}

// Finite only for p strictly between 0 and 1; logit(0.5) is 0.
double logit(double p) { return std::log(p / (1 - p)); }

// Control scores by set id, and the treated units of every set.
struct Sets {
  std::map<int, std::vector<double>> control_ps;
  std::map<int, std::vector<int>> treated_obs;
};

// Id 0 marks an unmatched unit. Without the two checks all unmatched units would gather in one
// false set.
Sets sets_of(const GroupResult &g) {
  Sets s;
  for (const auto &c : g.cntl) {
    const int id = static_cast<int>(c[qrn_cntl_matchid]);
    if (id != 0) s.control_ps[id].push_back(c[qrn_cntl_ps]);
  }
  for (const auto &t : g.trt) {
    const int id = static_cast<int>(t[qrn_trt_matchid]);
    if (id != 0) s.treated_obs[id].push_back(static_cast<int>(t[qrn_trt_obs]));
  }
  return s;
}

TEST(GreedyMatch, LalondeEqualsTheIndependentGreedy) {
  // The order, caliper, k and exact members repeat what the options string asks for, because they
  // select the reference rows; change both together. A total of 0 leaves out the check against a
  // fixed number.
  struct Case {
    const char *options, *order, *caliper;
    int k;
    const char *exact;
    size_t pairs;
    double total;  // the independent greedy matching's total, where it is checked
  } cases[] = {
      {"caliper=0.25", "descending", "0.25", 1, "", 116, 24.50680318812611},
      {"caliper=0.2", "descending", "0.2", 1, "", 115, 18.72146665880085},
      {"caliper=.", "descending", ".", 1, "", 185, 191.75596539586783},
      {"caliper=0.25 method=greedy(k=1 order=ascending)", "ascending", "0.25", 1, "", 109, 0},
      {"caliper=0.25 method=greedy(k=2)", "descending", "0.25", 2, "", 146, 0},
      {"caliper=0.25 exact=race", "descending", "0.25", 1, "race", 115, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    std::string match = std::string("match distance=lps ") + c.options;
    if (std::string(c.options).find("method=") == std::string::npos) match += " method=greedy(k=1)";
    const ModelRun run = run_lalonde(match + ";");
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    const GroupResult &g = run.groups[0];
    const Reference ref = reference(c.order, c.caliper, c.k, c.exact);
    const Sets sets = sets_of(g);
    size_t pairs = 0;
    double total = 0;
    // The caliper is a multiple of the standard deviation of the logit scores, so 0.25 allows a
    // quarter of it. For "." the width 0 turns the check of each distance off.
    const double w = std::string(c.caliper) == "." ? 0 : std::stod(c.caliper) * g.scores.sd_lps;
    for (const auto &[id, obs] : sets.treated_obs) {
      ASSERT_EQ(1u, obs.size()) << "set " << id;
      const auto &controls = sets.control_ps.at(id);
      pairs += controls.size();
      ASSERT_TRUE(ref.controls.count(obs[0])) << "treated obs " << obs[0] << " is not matched in the reference";
      std::vector<double> mine = controls, theirs = ref.controls.at(obs[0]);
      // The order of controls within a set is no part of the result, so both sides are sorted
      // before they are compared one by one.
      std::sort(mine.begin(), mine.end());
      std::sort(theirs.begin(), theirs.end());
      ASSERT_EQ(theirs.size(), mine.size()) << "treated obs " << obs[0];
      double tps = 0;
      for (const auto &t : g.trt) {
        if (t[qrn_trt_obs] == obs[0]) tps = t[qrn_trt_ps];
      }
      for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_NEAR(theirs[i], mine[i], 1e-7) << "treated obs " << obs[0];
        // Recomputed from the members' scores, so that the total the run reports is checked
        // against the sets it wrote.
        const double d = std::fabs(logit(tps) - logit(mine[i]));
        total += d;
        if (w > 0) {
          // The small relative slack admits a pair lying on the caliper's edge after rounding.
          EXPECT_LE(d, w * (1 + 1.2e-10)) << "treated obs " << obs[0];
        }
      }
    }
    EXPECT_EQ(c.pairs, pairs);
    // The loop has found each matched unit in the reference; equal counts now show that the
    // reference holds no further unit.
    EXPECT_EQ(ref.controls.size(), sets.treated_obs.size());
    EXPECT_NEAR(ref.total, total, 1e-6 * ref.total);
    const auto info = match_info(run);
    EXPECT_EQ(static_cast<double>(sets.treated_obs.size()), info.at("Matched Sets").get<double>());
    const double shown = info.at("Total Absolute Difference").get<double>();
    EXPECT_NEAR(total, shown, 1e-9 * total);
    if (c.total > 0) {
      EXPECT_NEAR(c.total, shown, 1e-7 * c.total);
    }
  }
}

}  // namespace

}  // namespace match_greedy_test
