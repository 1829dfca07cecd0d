// Optimal fixed-ratio matching of random problems against SciPy's assignment over all their
// pairs, and variable-ratio and full matching against networkx's minimum-cost flow on the whole
// network (tests/fixtures/match/make_optimal_random.py): ties, clusters, calipers that bind,
// EXACT= classes, crowded problems whose nearest controls do not hold the optimum, so that the
// solve must add pairs the potentials price below zero, and deep crowds of hundreds of treated
// units, where a unit has more such pairs than a round adds and its walks cut short.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "analysis/match/sets.h"
#include "tests/analysis/model_records.h"
#include "zuv/runtime/session.h"

namespace match_optimal_random_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::match_fact;
using analysis_test::ModelRun;
using analysis_test::Unit;

struct Problem {
  int id = 0, k = 1, classes = 1, pairs = 0, matched = 0, start_pairs = 0;
  std::string distance, caliper;
  double total = 0;
  bool start_misses = false;
  Group units;
};

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream f(line);
  std::string field;
  while (std::getline(f, field, ',')) out.push_back(field);
  return out;
}

std::vector<Problem> problems() {
  std::vector<Problem> out;
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/optimal_random.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = fields(line);
    Problem p;
    p.id = std::stoi(f[0]);
    p.k = std::stoi(f[1]);
    p.distance = f[2];
    p.caliper = f[3];
    p.classes = std::stoi(f[4]);
    p.pairs = std::stoi(f[7]);
    p.total = std::stod(f[8]);
    p.matched = std::stoi(f[9]);
    p.start_pairs = std::stoi(f[10]);
    p.start_misses = f[11] == "1";
    out.push_back(p);
  }
  std::ifstream units(zuv::test::source_path("tests/fixtures/match/optimal_random_units.csv"));
  std::getline(units, line);
  while (std::getline(units, line)) {
    const auto f = fields(line);
    out.at(std::stoul(f[0])).units.push_back(Unit{std::stod(f[1]), {1}, 1, 1, std::stod(f[2]), {std::stod(f[3])}});
  }
  return out;
}

// greedy: every problem of one control each starts from the greedy matching, as only large
// ones do by default.
ModelRun run(const Problem &p, bool plain, int threads = 0, bool greedy = false) {
  AnalysisHost host;
  if (plain) host.session().set_macro("_testflowplain", "1");
  if (greedy) host.session().set_macro("_testflowwholemost", "0");
  if (threads > 0) host.session().set_option("CPUCOUNT", std::to_string(threads), nullptr);
  host.write("d", "treat,p,g\n1,0.5,1\n0,0.5,1\n");
  const std::string match = "match distance=" + p.distance + " method=optimal(k=" + std::to_string(p.k) + ")" +
                            (p.classes > 1 ? " exact=g" : "") +
                            (p.caliper == "." ? " caliper=.;" : " caliper(mult=one)=" + p.caliper + ";");
  return analysis_test::run_model(
      host, "proc quarnel data=work.d region=allobs; class treat g; psdata treatvar=treat(treated='1') ps=p; " + match,
      {p.units});
}

// The number of treated units with a control, of pairs, and the total distance of a run.
struct Outcome {
  int matched = 0, pairs = 0;
  double total = 0, held = 0;
};

Outcome outcome(const ModelRun &r) {
  Outcome o;
  for (const auto &t : r.groups[0].trt) o.matched += t[qrn_trt_matchid] != 0;
  for (const auto &c : r.groups[0].cntl) o.pairs += c[qrn_cntl_matchid] != 0;
  o.total = match_fact(r, "Total Absolute Difference");
  o.held = match_fact(r, "Arcs Held by the Solver");
  return o;
}

TEST(OptimalMatchRandom, EveryProblemReachesTheOptimumOfAllItsPairs) {
  const std::vector<Problem> all = problems();
  ASSERT_EQ(262u, all.size());
  int misses = 0, solved = 0;
  for (const Problem &p : all) {
    SCOPED_TRACE("problem " + std::to_string(p.id));
    ASSERT_FALSE(p.units.empty());
    const ModelRun r = run(p, false);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    const Outcome o = outcome(r);
    const int matched = o.matched, pairs = o.pairs;
    // With K above 1 optima can spread their pairs over other numbers of treated units.
    if (p.k == 1) {
      EXPECT_EQ(p.matched, matched);
    }
    EXPECT_EQ(p.pairs, pairs);
    if (p.pairs == 0) {
      EXPECT_NE(std::string::npos, r.messages.find("249")) << r.messages;
      continue;
    }
    ++solved;
    EXPECT_NEAR(p.total, o.total, 1e-9);
    const double held = o.held;
    if (p.start_misses) {
      ++misses;
      EXPECT_GT(held, double(p.k) * p.start_pairs) << "the nearest controls alone missed the optimum";
    } else {
      EXPECT_GE(held, double(p.k) * p.start_pairs);
    }
  }
  EXPECT_EQ(253, solved);
  EXPECT_GT(misses, 100);
}

// Started from the greedy matching and its flow, a problem of one control each reaches the same
// optimum; the first solve then holds the greedy pairs.
TEST(OptimalMatchRandom, StartedFromTheGreedyMatchingTheSameOptimum) {
  int solved = 0;
  for (const Problem &p : problems()) {
    if (p.k != 1 || p.pairs == 0) continue;
    SCOPED_TRACE("problem " + std::to_string(p.id));
    const ModelRun r = run(p, false, 0, true);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    const Outcome o = outcome(r);
    EXPECT_EQ(p.matched, o.matched);
    EXPECT_EQ(p.pairs, o.pairs);
    EXPECT_NEAR(p.total, o.total, 1e-9);
    ++solved;
  }
  EXPECT_GT(solved, 100);
}

// The match-set ids of every treated unit and control, in file order.
std::vector<double> match_ids(const ModelRun &r) {
  std::vector<double> ids;
  for (const auto &t : r.groups[0].trt) ids.push_back(t[qrn_trt_matchid]);
  for (const auto &c : r.groups[0].cntl) ids.push_back(c[qrn_cntl_matchid]);
  return ids;
}

// The pricing is split over the threads by treated unit and joined in their order: 2 and 8
// threads hold the same arcs and form the same sets as one, on problems of several chunks.
TEST(OptimalMatchRandom, TheThreadsChangeNothing) {
  int compared = 0;
  for (const Problem &p : problems()) {
    if (p.pairs == 0 || p.units.size() < 200 || p.id % 4 != 0) continue;
    SCOPED_TRACE("problem " + std::to_string(p.id));
    const bool greedy = p.id % 8 == 0;
    const ModelRun one = run(p, false, 1, greedy);
    ASSERT_EQ(1u, one.groups.size()) << one.messages;
    for (int threads : {2, 8}) {
      const ModelRun many = run(p, false, threads, greedy);
      ASSERT_EQ(1u, many.groups.size()) << many.messages;
      EXPECT_EQ(match_ids(one), match_ids(many)) << threads << " threads";
      EXPECT_EQ(outcome(one).total, outcome(many).total);
      EXPECT_EQ(outcome(one).held, outcome(many).held);
    }
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

// A host whose solver gives no potentials: the whole network in one arc set, the same optimum.
TEST(OptimalMatchRandom, WithoutPotentialsTheWholeNetworkGivesTheSameOptimum) {
  const std::vector<Problem> all = problems();
  int compared = 0;
  for (const Problem &p : all) {
    if (p.pairs == 0 || p.units.size() > 400 || p.id % 3 != 0) continue;
    SCOPED_TRACE("problem " + std::to_string(p.id));
    const ModelRun r = run(p, true);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    const Outcome o = outcome(r);
    EXPECT_EQ(p.pairs, o.pairs);
    EXPECT_NEAR(p.total, o.total, 1e-9);
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

// A variable-ratio or full matching problem and its optimum on the whole network.
struct FlowProblem {
  int id = 0, kmin = 1, kmax = 1, kmaxtreated = 1, classes = 1, target = 0, matched_treated = 0, matched_controls = 0;
  std::string method, distance, caliper, outcome;
  double total = 0;
  bool start_misses = false;
  Group units;
};

std::vector<FlowProblem> flow_problems() {
  std::vector<FlowProblem> out;
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/flow_random.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = fields(line);
    FlowProblem p;
    p.id = std::stoi(f[0]);
    p.method = f[1];
    p.kmin = std::stoi(f[2]);
    p.kmax = std::stoi(f[3]);
    p.kmaxtreated = std::stoi(f[4]);
    p.distance = f[5];
    p.caliper = f[6];
    p.classes = std::stoi(f[7]);
    p.outcome = f[10];
    p.target = std::stoi(f[11]);
    p.total = std::stod(f[12]);
    p.matched_treated = std::stoi(f[13]);
    p.matched_controls = std::stoi(f[14]);
    p.start_misses = f[15] == "1";
    out.push_back(p);
  }
  std::ifstream units(zuv::test::source_path("tests/fixtures/match/flow_random_units.csv"));
  std::getline(units, line);
  while (std::getline(units, line)) {
    const auto f = fields(line);
    out.at(std::stoul(f[0])).units.push_back(Unit{std::stod(f[1]), {1}, 1, 1, std::stod(f[2]), {std::stod(f[3])}});
  }
  return out;
}

ModelRun run(const FlowProblem &p, bool plain, int threads = 0) {
  AnalysisHost host;
  if (threads > 0) host.session().set_option("CPUCOUNT", std::to_string(threads), nullptr);
  // Not plain: on a part of the pairs, however few the pairs.
  host.session().set_macro(plain ? "_testflowplain" : "_testflowwholemost", plain ? "1" : "0");
  host.write("d", "treat,p,g\n1,0.5,1\n0,0.5,1\n");
  const std::string method =
      p.method == "varratio"
          ? "varratio(kmin=" + std::to_string(p.kmin) + " kmax=" + std::to_string(p.kmax) + ")"
          : "full(kmax=" + std::to_string(p.kmax) + " kmaxtreated=" + std::to_string(p.kmaxtreated) + ")";
  const std::string match = "match distance=" + p.distance + " method=" + method + (p.classes > 1 ? " exact=g" : "") +
                            (p.caliper == "." ? " caliper=.;" : " caliper(mult=one)=" + p.caliper + ";");
  return analysis_test::run_model(
      host, "proc quarnel data=work.d region=allobs; class treat g; psdata treatvar=treat(treated='1') ps=p; " + match,
      {p.units});
}

// A run against its problem's optimum: the same total distance, the same treated units matched
// and (variable ratio, where every optimum matches exactly N) controls matched; in full
// matching N controls too where N is at least the treated units matched (sets of N controls
// then reach the least total), else N or more with the note that says how many; a problem the
// network cannot carry matches nothing.
void expect_optimum(const FlowProblem &p, const ModelRun &r) {
  if (p.outcome != "done") {
    EXPECT_TRUE(r.groups.empty() || outcome(r).matched == 0) << p.outcome;
    EXPECT_FALSE(r.messages.empty());
    if (p.outcome == "toofew") {
      EXPECT_NE(std::string::npos, r.messages.find("262")) << r.messages;
    }
    return;
  }
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const Outcome o = outcome(r);
  EXPECT_EQ(p.matched_treated, o.matched);
  if (p.method == "varratio" || p.target >= p.matched_treated) {
    EXPECT_EQ(p.target, o.pairs);
  } else if (o.pairs != p.target) {
    EXPECT_GT(o.pairs, p.target);
    EXPECT_NE(std::string::npos, r.messages.find("310")) << r.messages;
  }
  EXPECT_NEAR(p.total, o.total, 1e-9);
}

TEST(FlowMatchRandom, EveryProblemReachesTheOptimumOfItsWholeNetwork) {
  const std::vector<FlowProblem> all = flow_problems();
  ASSERT_EQ(208u, all.size());
  int solved = 0, misses = 0, refused = 0;
  for (const FlowProblem &p : all) {
    SCOPED_TRACE("flow problem " + std::to_string(p.id));
    ASSERT_FALSE(p.units.empty());
    expect_optimum(p, run(p, false));
    solved += p.outcome == "done";
    misses += p.start_misses;
    refused += p.outcome == "toofew";
  }
  // Enough of each kind that each is tested: solved problems, ones whose nearest controls miss
  // the optimum, and ones no flow can carry.
  EXPECT_GT(solved, 100);
  EXPECT_GT(misses, 40);
  EXPECT_GT(refused, 3);
}

// The pricing the flow methods share with optimal matching, on 1 and 8 threads.
TEST(FlowMatchRandom, TheThreadsChangeNothing) {
  int compared = 0;
  for (const FlowProblem &p : flow_problems()) {
    if (p.outcome != "done" || p.units.size() < 200 || p.id % 4 != 0) continue;
    SCOPED_TRACE("flow problem " + std::to_string(p.id));
    const ModelRun one = run(p, false, 1), many = run(p, false, 8);
    ASSERT_EQ(1u, one.groups.size()) << one.messages;
    ASSERT_EQ(1u, many.groups.size()) << many.messages;
    EXPECT_EQ(match_ids(one), match_ids(many));
    EXPECT_EQ(outcome(one).total, outcome(many).total);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

// A host whose solver cannot start again from its last basis: the whole network on LEMON.
TEST(FlowMatchRandom, OnAllThePairsTheSameOptimum) {
  const std::vector<FlowProblem> all = flow_problems();
  int compared = 0;
  for (const FlowProblem &p : all) {
    if (p.units.size() > 400 || p.id % 3 != 0) continue;
    SCOPED_TRACE("flow problem " + std::to_string(p.id));
    expect_optimum(p, run(p, true));
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

}  // namespace

}  // namespace match_optimal_random_test
