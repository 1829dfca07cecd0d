// Optimal fixed-ratio matching of the LaLonde scores against SciPy's assignment over the same
// pairs (tests/fixtures/match/make_optimal.py), and the results of the solver's states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "analysis/match/sets.h"
#include "host/progress.h"
#include "tests/analysis/model_records.h"
#include "tests/analysis/round_progress.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/progress.h"
#include "zuv/runtime/session.h"

namespace match_optimal_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::GroupResult;
using analysis_test::ModelRun;

using analysis_test::run_lalonde;

// One row of the fixture. All members start at zero, and reference() hands out such a row when its
// lookup fails, so a missing row also shows up as wrong counts in the test.
struct Reference {
  // short_units counts the matched treated units that got fewer than K controls; unmatched ones
  // are not in it.
  int pairs = 0, matched = 0, short_units = 0;
  double total = 0;
};

// Finds the row by K as a number and by the caliper as text, so the caliper has to be spelled as
// in the file: "0.25", or "." for none. The first row that fits is returned.
Reference reference(int k, const std::string &caliper) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/lalonde_optimal.csv"));
  std::string line;
  // The first line holds the column names; std::stoi would throw on it.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string kk, c, pairs, total, matched, shorts;
    // The fields are read in the file's order, where the total comes before the matched count. The
    // return below puts them in the order of Reference's members, with the total last.
    for (std::string *field : {&kk, &c, &pairs, &total, &matched, &shorts}) std::getline(f, *field, ',');
    if (std::stoi(kk) == k && c == caliper)
      return {std::stoi(pairs), std::stoi(matched), std::stoi(shorts), std::stod(total)};
  }
  // ADD_FAILURE marks the test as failed but does not leave it, so a value must still be returned.
  ADD_FAILURE() << "no reference for K=" << k << " caliper=" << caliper;
  return {};
}

// A MatchInfo row the run must have.
double listed_fact(const ModelRun &run, const std::string &label) {
  // match_fact answers -1 for a label it does not find. The facts read in these tests are counts
  // and sums of absolute differences, which cannot be negative, so -1 is free to serve as the
  // mark.
  const double value = analysis_test::match_fact(run, label);
  if (value == -1) ADD_FAILURE() << label << " is not in MatchInfo";
  return value;
}

// Needs p strictly between 0 and 1, as either end gives an infinite result. For example, 0.5 gives
// 0 and 0.8 gives log(4), about 1.386.
double logit(double p) { return std::log(p / (1 - p)); }

// Rebuilds the pairs from the split records and sums their distances again. That sum is held
// against the fixture, while the total listed in MatchInfo is held against both the constant in
// the case and the sum, so an error in the matching and an error in the listing can be told apart.
TEST(OptimalMatch, LalondeTotalsEqualTheAssignment) {
  struct Case {
    int k;
    const char *caliper;
    const char *messages;
    double total;  // the assignment's optimum
  } cases[] = {
      {1, "0.25", "250 280", 4.3255066870914165},
      {2, ".", "", 783.22727349273896},
      {2, "0.25", "251", 2.3336960794420198},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " " + c.caliper);
    // A caliper of "." is the missing value and sets no limit, which the width w = 0 below
    // mirrors.
    const ModelRun run =
        run_lalonde("match distance=lps method=optimal(k=" + std::to_string(c.k) + ") caliper=" + c.caliper + ";");
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    EXPECT_EQ(c.messages, run.messages);
    const GroupResult &g = run.groups[0];
    const Reference ref = reference(c.k, c.caliper);
    std::map<int, double> trt_ps;
    std::map<int, int> per_set;
    int matched = 0, short_units = 0;
    for (const auto &t : g.trt) {
      // A match id of 0 marks a unit without a set. Left in, such units would all share the key 0
      // and be counted as one more set.
      if (t[qrn_trt_matchid] == 0) continue;
      // Keyed by match id so that the controls can find their treated unit. This relies on a set
      // having one treated unit, as it does in 1:K matching.
      trt_ps[static_cast<int>(t[qrn_trt_matchid])] = t[qrn_trt_ps];
      ++matched;
      // Adds 1 when the unit has fewer than K controls: with K=2, a unit with one control counts
      // as short and a unit with two does not.
      short_units += t[qrn_trt_ncontrols] < c.k;
    }
    int pairs = 0;
    double total = 0;
    // The caliper is given in standard deviations of the logit score, so it is scaled by the
    // group's own sd_lps to compare with distances between logits.
    const double w = std::string(c.caliper) == "." ? 0 : std::stod(c.caliper) * g.scores.sd_lps;
    for (const auto &ctl : g.cntl) {
      const int id = static_cast<int>(ctl[qrn_cntl_matchid]);
      if (id == 0) continue;
      ++pairs;
      ++per_set[id];
      // at() throws if a control names a set that no treated record has, so a broken link between
      // the two files cannot pass as a distance.
      const double d = std::fabs(logit(trt_ps.at(id)) - logit(ctl[qrn_cntl_ps]));
      total += d;
      if (w > 0) {
        // The logits are computed anew from the stored scores, so a pair right at the limit may
        // come out a rounding error above it; the small relative slack lets it through.
        EXPECT_LE(d, w * (1 + 1.2e-10));
      }
    }
    // Fewer than K controls is allowed and counted in short_units; more than K is an error.
    for (const auto &[id, n] : per_set) EXPECT_LE(n, c.k) << "set " << id;
    EXPECT_EQ(ref.pairs, pairs);
    EXPECT_EQ(ref.matched, matched);
    EXPECT_EQ(ref.short_units, short_units);
    // Tolerances are relative to the total. Against the reference, 783.227 may differ by about
    // 7.8e-5; the listed total and the sum over the same pairs must agree a hundred times closer.
    EXPECT_NEAR(ref.total, total, 1e-7 * ref.total);
    EXPECT_NEAR(c.total, listed_fact(run, "Total Absolute Difference"), 1e-7 * c.total);
    EXPECT_NEAR(total, listed_fact(run, "Total Absolute Difference"), 1e-9 * total);
    EXPECT_EQ(matched, listed_fact(run, "Matched Sets"));
  }
}

}  // namespace

namespace {

using analysis_test::Group;
using analysis_test::Unit;

// Puts the treated units first. Observation numbers follow this order: with two treated units and
// two controls, the treated are 1 and 2 and the controls 3 and 4. Units differ just in side and
// score.
Group scored(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double p : treated) g.push_back(Unit{1, {1}, 1, 1, p});
  for (double p : controls) g.push_back(Unit{0, {1}, 1, 1, p});
  return g;
}

// The cases can be checked by hand. With scores 0.5 and 0.3 against 0.45 and 0.35, the best pairs
// are 0.05 apart each, a total of 0.1, where the crossed pairs give 0.3. With controls 0.45 and
// 0.4 and a caliper of 0.06, 0.5 reaches 0.45 but 0.3 is at least 0.1 from both, so one set
// remains; when that result is to be verified, the whole sample is dropped instead.
TEST(OptimalMatch, SolverStatesAndShortResults) {
  // In the K=2 case, 0.8 has just 0.85 within 0.1, so three sets form and one is short.
  struct Case {
    const char *name, *test_switch, *match;  // switch: a macro variable NAME=VALUE of the host's flow modules
    std::vector<double> treated, controls;
    const char *messages;
    int nsets;  // -1: no matched sample
  } cases[] = {
      {"solved", "", "match distance=ps method=optimal(k=1) caliper=.;", {0.5, 0.3}, {0.45, 0.35}, "", 2},
      {"to be verified, and valid",
       "_testflowverify=1",
       "match distance=ps method=optimal(k=1) caliper=.;",
       {0.5, 0.3},
       {0.45, 0.35},
       "",
       2},
      {"to be verified, a treated unit without an arc",
       "_testflowverify=1",
       "match distance=ps method=optimal(k=1) caliper(mult=one)=0.06;",
       {0.5, 0.3},
       {0.45, 0.4},
       "252",
       -1},
      {"solved, a treated unit without an arc",
       "",
       "match distance=ps method=optimal(k=1) caliper(mult=one)=0.06;",
       {0.5, 0.3},
       {0.45, 0.4},
       "250 280",
       1},
      {"the solver fails",
       "_testflowfail=1",
       "match distance=ps method=optimal(k=1) caliper=.;",
       {0.5, 0.3},
       {0.45, 0.35},
       "252",
       -1},
      {"the graph module cannot be loaded",
       "_testloadfail=qvgraph",
       "match distance=ps method=optimal(k=1) caliper=.;",
       {0.5, 0.3},
       {0.45, 0.35},
       "252",
       -1},
      {"the solver module cannot be loaded",
       "_testloadfail=qvflowsolve",
       "match distance=ps method=optimal(k=1) caliper=.;",
       {0.5, 0.3},
       {0.45, 0.35},
       "252",
       -1},
      {"no allowed pair",
       "",
       "match distance=ps method=optimal(k=1) caliper(mult=one)=0.01;",
       {0.5, 0.3},
       {0.6, 0.1},
       "249 283",
       -1},
      {"K=2, three treated and five controls: one is short",
       "",
       "match distance=ps method=optimal(k=2) caliper(mult=one)=0.1;",
       {0.2, 0.5, 0.8},
       {0.15, 0.25, 0.45, 0.55, 0.85},
       "251",
       3},
      {"three treated and two controls",
       "",
       "match distance=ps method=optimal(k=1) caliper=.;",
       {0.5, 0.6, 0.7},
       {0.55, 0.65},
       "250 280",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisHost host;
    // These two rows give the procedure a data set to open. The units matched are those of the
    // group passed to run_model, whose own levelize phase writes them.
    host.write("d", "treat,p\n1,0.5\n0,0.5\n");
    const std::string sw = c.test_switch;
    // Splits at the first '=': "_testflowfail=1" sets the macro variable _testflowfail to "1". An
    // empty switch sets nothing.
    if (!sw.empty()) host.session().set_macro(sw.substr(0, sw.find('=')), sw.substr(sw.find('=') + 1));
    const std::string program = std::string("proc quarnel data=work.d region=allobs; class treat; ") +
                                "psdata treatvar=treat(treated='1') ps=p; " + c.match;
    const ModelRun r = analysis_test::run_model(host, program, {scored(c.treated, c.controls)});
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ(c.messages, r.messages);
    int matched = 0;
    for (const auto &t : r.groups[0].trt) matched += t[qrn_trt_matchid] != 0;
    // Without a matched sample, no treated record may carry a match id, and there is no set count
    // to compare.
    if (c.nsets < 0) {
      EXPECT_EQ(0, matched);
      continue;
    }
    EXPECT_EQ(c.nsets, matched);
    // Unqualified, match_fact is found in analysis_test through the type of its argument.
    EXPECT_EQ(c.nsets, match_fact(r, "Matched Sets"));
    // The second message counts the treated units left over: three treated units and two sets give
    // "1 of the 3".
    if (std::string(c.messages) == "250 280") {
      ASSERT_EQ(2u, r.texts.size());
      EXPECT_EQ(std::to_string(c.treated.size() - matched) + " of the " + std::to_string(c.treated.size()) +
                    " treated units in the support region have no matched control.",
                r.texts[1]);
    }
  }
}

}  // namespace

namespace {

// The progress of a priced solve as the host's line sees it: every round solves, then prices
// every treated unit of the region; the count of units priced moves within each round and
// reaches the region's treated units only once that round's pricing is done; the arcs held
// never shrink. The treated units crowd a band the controls spread thinly over, so that the
// nearest controls miss the optimum and the solve takes several rounds.
TEST(OptimalMatch, EveryRoundCountsTheTreatedUnitsPricedUpToTheRegions) {
  constexpr int kTreated = 400, kControls = 500;
  std::vector<double> treated, controls;
  // The fractional parts of multiples of an irrational number fill 0 to 1 evenly and are the same
  // on each run. Treated scores land in 0.4 to 0.6 and controls in 0.2 to 0.8, so about a third of
  // the 500 controls, some 167, share the band with 400 treated units.
  for (int i = 0; i < kTreated; ++i) treated.push_back(0.4 + 0.2 * std::fmod(i * 0.6180339887, 1.0));
  for (int j = 0; j < kControls; ++j) controls.push_back(0.2 + 0.6 * std::fmod(j * 0.4142135623, 1.0));
  for (const char *threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    AnalysisHost host;
    host.session().set_option("CPUCOUNT", threads, nullptr);
    host.write("d", "treat,p\n1,0.5\n0,0.5\n");
    host.host().progress().begin_step(1, "QUARNEL");
    std::mutex lock;
    std::vector<zuv::Progress::Snapshot> seen;
    // With several threads the observer may be called from more than one of them, so the push is
    // made under the lock.
    host.host().progress().observe([&](const zuv::Progress::Snapshot &s) {
      const std::lock_guard<std::mutex> hold(lock);
      // Snapshots of other phases, and those from before the first round, would break the checks
      // on rounds and are left out.
      if (s.phase == qvphase_matching && s.round > 0) seen.push_back(s);
    });
    const ModelRun r = analysis_test::run_model(
        host,
        "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p; "
        "match distance=ps method=optimal(k=1) caliper=.;",
        {scored(treated, controls)});
    // The observer refers to lock and seen, which go out of scope before host does; it is removed
    // so that no later report can reach them.
    host.host().progress().observe({});
    host.host().progress().end_step();
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    ASSERT_FALSE(seen.empty());
    // The last snapshot carries the number of the last round, which serves as the count of rounds.
    // back() needs the check above that seen is not empty.
    const int32_t rounds = seen.back().round;
    EXPECT_GE(rounds, 3) << "the start should miss the optimum";
    EXPECT_EQ(match_fact(r, "Arcs Held by the Solver"), seen.back().arcs);
    // The last argument is true just for the run on one thread.
    analysis_test::expect_rounds_price_up_to(seen, rounds, kTreated, 3, std::string(threads) == "1");
  }
}

}  // namespace

namespace {

// The Mahalanobis distance solved in rounds, whose walks pass over the blocks and controls
// that the bounds of the distance settle, against the whole network of every pair solved at
// once: the same optimum under each covariance and both forms of the distance, with and
// without a caliper, and the same sets on one thread and on four.
TEST(OptimalMatch, MahalanobisRoundsReachTheOptimumOfEveryPair) {
  // A new host per run keeps the macro variable and the thread count of one run out of the next.
  auto run = [](const std::string &match, const char *switch_name, const char *threads) {
    AnalysisHost host;
    // _testflowplain is switched on with "1", while the other switch is given "0". The name is
    // made a std::string because comparing two char pointers would compare addresses.
    host.session().set_macro(switch_name, std::string(switch_name) == "_testflowplain" ? "1" : "0");
    host.session().set_option("CPUCOUNT", threads, nullptr);
    return analysis_test::run_lalonde(host, match);
  };
  int compared = 0;
  for (const char *cov : {"control", "pooled", "identity"}) {
    for (const char *form : {"yes", "no"}) {
      for (const char *caliper : {".", "0.25"}) {
        const std::string match = std::string("match method=optimal(k=1) distance=mah(lps var=(age educ re74) / cov=") +
                                  cov + " sqrt=" + form + ") caliper=" + caliper + ";";
        SCOPED_TRACE(match);
        const ModelRun whole = run(match, "_testflowplain", "1");
        const ModelRun rounds = run(match, "_testflowwholemost", "1");
        const ModelRun threaded = run(match, "_testflowwholemost", "4");
        ASSERT_EQ(1u, whole.groups.size()) << whole.messages;
        ASSERT_EQ(1u, rounds.groups.size()) << rounds.messages;
        ASSERT_EQ(1u, threaded.groups.size()) << threaded.messages;
        const double total = listed_fact(whole, "Total Absolute Difference");
        // The tolerance below is a fraction of this total, so a total of zero would leave no room
        // at all.
        ASSERT_GT(total, 0);
        EXPECT_NEAR(total, listed_fact(rounds, "Total Absolute Difference"), 1e-9 * total);
        EXPECT_EQ(listed_fact(whole, "Matched Sets"), listed_fact(rounds, "Matched Sets"));
        EXPECT_GT(listed_fact(rounds, "Arcs Held by the Solver"), 0);
        // Equal totals would prove little if the rounds had taken in all the pairs; holding fewer
        // arcs than the whole network shows that the optimum was reached from a part of them.
        EXPECT_LT(listed_fact(rounds, "Arcs Held by the Solver"), listed_fact(whole, "Arcs Held by the Solver"))
            << "solved in rounds on a part of the pairs";
        // Match ids are compared record by record, so both the sets and their numbering must be
        // the same on four threads as on one.
        std::vector<double> one, four;
        for (const auto &t : rounds.groups[0].trt) one.push_back(t[qrn_trt_matchid]);
        for (const auto &t : threaded.groups[0].trt) four.push_back(t[qrn_trt_matchid]);
        EXPECT_EQ(one, four);
        // Compared without a tolerance: the number of threads may not change even the last digit.
        EXPECT_EQ(listed_fact(rounds, "Total Absolute Difference"), listed_fact(threaded, "Total Absolute Difference"));
        ++compared;
      }
    }
  }
  // Three covariances, two forms and two calipers make 12 comparisons.
  EXPECT_EQ(12, compared);
}

}  // namespace

}  // namespace match_optimal_test
