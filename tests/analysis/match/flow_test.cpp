// Variable-ratio and full matching of the LaLonde scores against a linear program of the same
// network (tests/fixtures/match/make_flow.py), without a caliper and within calipers that
// leave the arcs fewer controls than the target, every unit within its bounds; and the checks
// of the number of controls on small groups, against the region and against the arcs, and the
// notes of its lowering; the progress of a solve in rounds.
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

namespace match_flow_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::match_fact;
using analysis_test::ModelRun;
using analysis_test::Unit;

// Solved as the size of its network says, or (with on_part) on a part of its pairs whatever
// its size, or (with plain) on a host whose solver takes every pair at once.
enum class Solve { as_sized, on_part, plain };

ModelRun run_lalonde(const std::string &match, Solve solve = Solve::as_sized) {
  AnalysisHost host;
  if (solve == Solve::on_part) host.session().set_macro("_testflowwholemost", "0");
  if (solve == Solve::plain) host.session().set_macro("_testflowplain", "1");
  return analysis_test::run_lalonde(host, match);
}

// A row of the linear program's results; total is NaN where no flow meets the supplies.
struct Reference {
  int n = 0, no_arc_treated = 0;
  double total = 0;
};

Reference reference(const std::string &method, const std::string &caliper) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/lalonde_flow.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::vector<std::string> v;
    for (std::string x; std::getline(f, x, ',');) v.push_back(x);
    if (v[0] == method && v[4] == caliper) {
      return {std::stoi(v[5]), std::stoi(v[8]), v[6] == "." ? std::nan("") : std::stod(v[6])};
    }
  }
  ADD_FAILURE() << method << " " << caliper;
  return {};
}

struct SetSizes {
  std::map<int, int> ntrt, nctl;
};

SetSizes sizes(const GroupResult &g) {
  SetSizes s;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) ++s.ntrt[static_cast<int>(t[qrn_trt_matchid])];
  }
  for (const auto &c : g.cntl) {
    if (c[qrn_cntl_matchid] != 0) ++s.nctl[static_cast<int>(c[qrn_cntl_matchid])];
  }
  return s;
}

TEST(FlowMatch, LalondeTotalsEqualTheLinearProgram) {
  struct Case {
    const char *method, *caliper, *match, *messages;
    double total;  // the linear program's optimum, or 0 where only the messages are checked
    int kmin, kmax, kmaxtreated;
  } cases[] = {
      {"varratio", ".", "match distance=lps method=varratio(kmin=1 kmax=3) caliper=.;", "", 644.78618144753943, 1, 3,
       1},
      {"full", ".", "match distance=lps method=full(kmax=3 kmaxtreated=2) caliper=.;", "", 447.18070735239121, 1, 3, 2},
      // Within the default caliper one treated unit has no control and the others reach only
      // 176 controls between them: N = 324 is lowered to that.
      {"full", "0.25", "match distance=lps method=full(kmax=3 kmaxtreated=2);", "258", 0, 1, 3, 2},
      // Every treated unit has controls within two standard deviations, 401 controls have a
      // treated unit, but the arcs bring only 354 of them to the sink.
      {"varratio", "2", "match distance=lps method=varratio(kmin=1 kmax=3) caliper=2;", "258", 0, 1, 3, 1},
  };
  std::vector<std::pair<Case, Solve>> cases_by_solve;
  for (const Case &c : cases) {
    for (const Solve solve : {Solve::as_sized, Solve::on_part}) cases_by_solve.emplace_back(c, solve);
  }
  for (const auto &[c, solve] : cases_by_solve) {
    SCOPED_TRACE(std::string(c.method) + " caliper " + c.caliper + (solve == Solve::on_part ? " on a part" : ""));
    const Reference ref = reference(c.method, c.caliper);
    const ModelRun run = run_lalonde(c.match, solve);
    ASSERT_EQ(1u, run.groups.size()) << run.messages;
    EXPECT_EQ(c.messages, run.messages);
    const double total = match_fact(run, "Total Absolute Difference");
    EXPECT_NEAR(ref.total, total, 1e-7 * total);
    if (c.total != 0) {
      EXPECT_NEAR(c.total, total, 1e-7 * total);
    }
    const SetSizes s = sizes(run.groups[0]);
    ASSERT_FALSE(s.ntrt.empty());
    EXPECT_EQ(static_cast<double>(s.ntrt.size()), match_fact(run, "Matched Sets"));
    int matched_trt = 0;
    for (const auto &[id, nt] : s.ntrt) {
      const int nc = s.nctl.at(id);
      matched_trt += nt;
      // A set is one treated unit with KMIN to KMAX controls, or in full matching also one
      // control with up to KMAXTREATED treated units.
      if (nt == 1) {
        EXPECT_GE(nc, c.kmin) << "set " << id;
        EXPECT_LE(nc, c.kmax) << "set " << id;
      } else {
        EXPECT_EQ(1, nc) << "set " << id;
        EXPECT_LE(nt, c.kmaxtreated) << "set " << id;
      }
    }
    EXPECT_EQ(185 - ref.no_arc_treated, matched_trt);
    // The N controls that reach the sink are the controls matched.
    int matched_ctl = 0;
    for (const auto &[id, nc] : s.nctl) matched_ctl += nc;
    EXPECT_EQ(ref.n, matched_ctl);
    // The sizes written into the records agree with the members.
    for (const auto &t : run.groups[0].trt) {
      const int id = static_cast<int>(t[qrn_trt_matchid]);
      if (id != 0) {
        EXPECT_EQ(s.nctl.at(id), t[qrn_trt_ncontrols]);
      }
    }
    for (const auto &ctl : run.groups[0].cntl) {
      const int id = static_cast<int>(ctl[qrn_cntl_matchid]);
      if (id != 0) {
        EXPECT_EQ(s.ntrt.at(id), ctl[qrn_cntl_ntreated]);
      }
    }
  }
}

// Within the default caliper the treated units at high scores outnumber the controls near
// them: no variable-ratio match gives each of them a control, whatever the number to match,
// and the linear program finds no flow either. The group ends before the solver runs.
TEST(FlowMatch, LalondeVariableRatioWithinTheDefaultCaliperCannotBeCarried) {
  EXPECT_TRUE(std::isnan(reference("varratio", "0.25").total));
  const ModelRun run = run_lalonde("match distance=lps method=varratio(kmin=1 kmax=3);");
  ASSERT_EQ(1u, run.groups.size()) << run.messages;
  EXPECT_EQ("262 249", run.messages);
  EXPECT_EQ(4, run.groups[0].status);
  for (const auto &t : run.groups[0].trt) EXPECT_EQ(0, t[qrn_trt_matchid]);
  for (const auto &c : run.groups[0].cntl) EXPECT_EQ(0, c[qrn_cntl_matchid]);
}

// The match ids of every treated unit, then of every control.
std::vector<double> match_ids(const GroupResult &g) {
  std::vector<double> ids;
  for (const auto &t : g.trt) ids.push_back(t[qrn_trt_matchid]);
  for (const auto &c : g.cntl) ids.push_back(c[qrn_cntl_matchid]);
  return ids;
}

// Distances of one dimension tie in whole families of optima, and the solve on a part of the
// pairs reaches another one than the solve on all of them: a network as small as LaLonde's is
// solved on all its pairs, so its sets are those it always had. Forced onto a part of its
// pairs it holds fewer arcs and reaches the same objective.
TEST(FlowMatch, ASmallNetworkIsSolvedOnAllItsPairsAndKeepsItsSets) {
  for (const char *match : {"match distance=lps method=full(kmax=3 kmaxtreated=2) caliper=.;",
                            "match distance=lps method=varratio(kmin=1 kmax=3) caliper=.;"}) {
    SCOPED_TRACE(match);
    const ModelRun sized = run_lalonde(match), plain = run_lalonde(match, Solve::plain),
                   part = run_lalonde(match, Solve::on_part);
    ASSERT_EQ(1u, sized.groups.size()) << sized.messages;
    ASSERT_EQ(1u, plain.groups.size()) << plain.messages;
    ASSERT_EQ(1u, part.groups.size()) << part.messages;
    const double arcs = match_fact(plain, "Arcs Held by the Solver");
    EXPECT_GT(arcs, 185 * 400);
    EXPECT_EQ(arcs, match_fact(sized, "Arcs Held by the Solver"));
    EXPECT_EQ(match_ids(plain.groups[0]), match_ids(sized.groups[0]));
    EXPECT_LT(match_fact(part, "Arcs Held by the Solver"), arcs / 2);
    const double total = match_fact(plain, "Total Absolute Difference");
    EXPECT_NEAR(total, match_fact(part, "Total Absolute Difference"), 1e-9 * total);
  }
}

Group scored(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double p : treated) g.push_back(Unit{1, {1}, 1, 1, p});
  for (double p : controls) g.push_back(Unit{0, {1}, 1, 1, p});
  return g;
}

// A PS matching of one BY group of units with those scores.
ModelRun run_scored(const std::string &match, const std::vector<double> &treated, const std::vector<double> &controls) {
  AnalysisHost host;
  host.write("d", "treat,p\n1,0.5\n0,0.5\n");
  const std::string program = std::string("proc quarnel data=work.d region=allobs; class treat; ") +
                              "psdata treatvar=treat(treated='1') ps=p; " + match;
  return analysis_test::run_model(host, program, {scored(treated, controls)});
}

TEST(FlowMatch, TheNumberOfControlsToMatch) {
  const std::vector<double> five = {0.2, 0.3, 0.4, 0.5, 0.6};
  const std::vector<double> eight = {0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.22, 0.42};
  struct Case {
    const char *name, *match;
    std::vector<double> treated, controls;
    const char *messages;
    int controls_matched;  // -1: no matched sample
  } cases[] = {
      {"N = 2 x 5 is lowered to the 8 controls", "match distance=ps method=varratio(kmin=1 kmax=3) caliper=.;", five,
       eight, "258", 8},
      {"NCONTROL= within reach", "match distance=ps method=varratio(kmin=1 kmax=3 ncontrol=6) caliper=.;", five, eight,
       "", 6},
      {"more than KMAX for every treated unit",
       "match distance=ps method=varratio(kmin=1 kmax=2 ncontrol=8) caliper=.;",
       {0.2, 0.3, 0.4},
       eight,
       "259 249",
       -1},
      {"fewer than KMIN for every treated unit",
       "match distance=ps method=varratio(kmin=2 kmax=3 ncontrol=4) caliper=.;",
       {0.2, 0.3, 0.4},
       eight,
       "260 249",
       -1},
      {"full: too few to serve every treated unit", "match distance=ps method=full(kmax=3 ncontrol=2) caliper=.;", five,
       eight, "261 249", -1},
      {"lowered to the region before it is checked",
       "match distance=ps method=varratio(kmin=1 kmax=2 ncontrol=20) caliper=.;",
       {0.2, 0.3, 0.4},
       eight,
       "258 259 249",
       -1},
      {"a caliper caps N at the controls with arcs",
       "match distance=ps method=varratio(kmin=1 kmax=3) caliper(mult=one)=0.03;",
       {0.2, 0.3},
       {0.21, 0.31, 0.8, 0.9},
       "258",
       2},
      {"KMEAN= with a caliper",
       "match distance=ps method=full(kmax=3 kmean=1) caliper(mult=one)=0.06;",
       {0.2, 0.3},
       {0.18, 0.22, 0.31, 0.9},
       "",
       2},
      {"PCTCONTROL= with a caliper",
       "match distance=ps method=full(kmax=3 pctcontrol=75) caliper(mult=one)=0.06;",
       {0.2, 0.3},
       {0.18, 0.22, 0.31, 0.9},
       "",
       3},
      // The first two treated units reach 0.21 and 0.24 between them, the third four
      // controls: 6 controls have arcs, but the arcs carry only 4 of them.
      {"the arcs carry fewer controls than have arcs",
       "match distance=ps method=varratio(kmin=1 kmax=2) caliper(mult=one)=0.03;",
       {0.2, 0.22, 0.6},
       {0.21, 0.24, 0.58, 0.59, 0.61, 0.62},
       "258",
       4},
      // Two treated units reach only 0.205: one control cannot be the control of both ...
      {"two treated units with one control between them",
       "match distance=ps method=varratio(kmin=1 kmax=2) caliper(mult=one)=0.03;",
       {0.2, 0.21, 0.6},
       {0.205, 0.58, 0.59, 0.61, 0.62},
       "262 249",
       -1},
      // ... unless it may serve two treated units, in full matching.
      {"full: one control serves both",
       "match distance=ps method=full(kmax=2 kmaxtreated=2) caliper(mult=one)=0.03;",
       {0.2, 0.21, 0.6},
       {0.205, 0.58, 0.59, 0.61, 0.62},
       "258",
       3},
      {"full: one control may serve only one",
       "match distance=ps method=full(kmax=2 kmaxtreated=1 ncontrol=3) caliper(mult=one)=0.03;",
       {0.2, 0.21, 0.6},
       {0.205, 0.58, 0.59, 0.61, 0.62},
       "262 249",
       -1},
      // KMIN=2 for a treated unit with one control: the region lowers N first.
      {"fewer controls within the caliper than KMIN",
       "match distance=ps method=varratio(kmin=2 kmax=3) caliper(mult=one)=0.03;",
       {0.2, 0.6},
       {0.21, 0.58, 0.59, 0.61},
       "258 262 249",
       -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run_scored(c.match, c.treated, c.controls);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ(c.messages, r.messages);
    int matched = 0;
    for (const auto &ctl : r.groups[0].cntl) matched += ctl[qrn_cntl_matchid] != 0;
    EXPECT_EQ(c.controls_matched < 0 ? 0 : c.controls_matched, matched);
  }
}

// Each lowering of the number of controls to match is a note with the number asked and the
// number it is lowered to: first to the controls of the region, then to what the pairs within
// the caliper carry.
std::vector<std::string> lowering_notes(const ModelRun &r) {
  std::vector<std::string> notes;
  for (const std::string &t : r.texts) {
    if (t.rfind("The number of controls to match", 0) == 0) notes.push_back(t);
  }
  return notes;
}

TEST(FlowMatch, EachLoweringOfTheNumberOfControlsSaysTheNumberAskedAndTheNumberUsed) {
  struct Case {
    const char *name, *match;
    std::vector<double> treated, controls;
    std::vector<std::string> notes;
  } cases[] = {
      {"to the region's controls",
       "match distance=ps method=varratio(kmin=1 kmax=3) caliper=.;",
       {0.2, 0.3, 0.4, 0.5, 0.6},
       {0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.22, 0.42},
       {"The number of controls to match, 10, is more than can be matched; it is lowered to 8."}},
      {"to what the pairs carry",
       "match distance=ps method=varratio(kmin=1 kmax=3) caliper(mult=one)=0.03;",
       {0.2, 0.3},
       {0.21, 0.31, 0.8, 0.9},
       {"The number of controls to match, 4, is more than can be matched; it is lowered to 2."}},
      {"first to the region, then to the pairs",
       "match distance=ps method=varratio(kmin=1 kmax=3 ncontrol=5) caliper(mult=one)=0.03;",
       {0.2, 0.3},
       {0.21, 0.31, 0.8},
       {"The number of controls to match, 5, is more than can be matched; it is lowered to 3.",
        "The number of controls to match, 5, is more than can be matched; it is lowered to 2."}},
      {"within reach",
       "match distance=ps method=varratio(kmin=1 kmax=3 ncontrol=6) caliper=.;",
       {0.2, 0.3, 0.4, 0.5, 0.6},
       {0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.22, 0.42},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run_scored(c.match, c.treated, c.controls);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ(c.notes, lowering_notes(r)) << r.messages;
    EXPECT_EQ(c.notes.empty() ? 0 : 4, r.status);
  }
}

std::vector<double> numbers(const std::string &text) {
  std::stringstream f(text);
  std::vector<double> v;
  for (double x; f >> x;) v.push_back(x);
  return v;
}

// Equal distances let the flow pass a treated unit's units through a control that serves
// another treated unit too; the sets are stars all the same, and their sizes and weights are
// those of their members (tests/fixtures/match/make_flow_small.py). Each problem is solved on a
// part of the pairs and, as a host without potentials does, on all of them: the two solvers
// pick different optima on these ties.
TEST(FlowMatch, SetsOnEqualDistancesAreStarsThatAgreeWithTheirMembers) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/small_full.csv"));
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::vector<std::string> v;
    for (std::string x; std::getline(f, x, ',');) v.push_back(x);
    rows.push_back(v);
  }
  ASSERT_FALSE(rows.empty());
  for (const auto &v : rows) {
    for (const bool plain : {false, true}) {
      ASSERT_EQ(7u, v.size());
      SCOPED_TRACE(v[0] + (plain ? " on all pairs" : " on a part of the pairs"));
      AnalysisHost host;
      host.session().set_macro(plain ? "_testflowplain" : "_testflowwholemost", plain ? "1" : "0");
      host.write("d", "treat,p\n1,0.5\n0,0.5\n");
      const std::string program =
          "proc quarnel data=work.d region=allobs; class treat; "
          "psdata treatvar=treat(treated='1') ps=p; match distance=ps method=full(kmax=" +
          v[3] + " kmaxtreated=" + v[4] + ") caliper=.;";
      const ModelRun r = analysis_test::run_model(host, program, {scored(numbers(v[1]), numbers(v[2]))});
      ASSERT_EQ(1u, r.groups.size()) << r.messages;
      EXPECT_NEAR(std::stod(v[6]), match_fact(r, "Total Absolute Difference"), 1e-12);
      const GroupResult &g = r.groups[0];
      const SetSizes s = sizes(g);
      EXPECT_EQ(static_cast<double>(s.ntrt.size()), match_fact(r, "Matched Sets"));
      int matched = 0;
      for (const auto &[id, nt] : s.ntrt) {
        ASSERT_TRUE(s.nctl.count(id)) << "set " << id;
        EXPECT_FALSE(nt > 1 && s.nctl.at(id) > 1)
            << "set " << id << ": " << nt << " treated, " << s.nctl.at(id) << " controls";
      }
      for (const auto &t : g.trt) {
        const int id = static_cast<int>(t[qrn_trt_matchid]);
        ASSERT_NE(0, id);
        EXPECT_EQ(s.nctl.at(id), t[qrn_trt_ncontrols]);
        EXPECT_EQ(1.0, t[qrn_trt_matchwgt]);
        EXPECT_DOUBLE_EQ(double(s.nctl.at(id)) / s.ntrt.at(id) + 1, t[qrn_trt_matchate]);
      }
      for (const auto &c : g.cntl) {
        const int id = static_cast<int>(c[qrn_cntl_matchid]);
        if (id == 0) continue;
        ++matched;
        EXPECT_EQ(s.ntrt.at(id), c[qrn_cntl_ntreated]);
        EXPECT_DOUBLE_EQ(double(s.ntrt.at(id)) / s.nctl.at(id), c[qrn_cntl_matchwgt]);
      }
      EXPECT_EQ(std::stoi(v[5]), matched);
    }
  }
}

// A PS matching of scored units with its most pairs solved whole, and what the host's progress
// line saw of its matching phase's activities.
ModelRun observed_run(const std::string &match, const std::vector<double> &treated, const std::vector<double> &controls,
                      const char *whole_most, std::vector<zuv::Progress::Snapshot> *seen) {
  AnalysisHost host;
  host.session().set_macro("_testflowwholemost", whole_most);
  host.write("d", "treat,p\n1,0.5\n0,0.5\n");
  host.host().progress().begin_step(1, "QUARNEL");
  std::mutex lock;
  host.host().progress().observe([&](const zuv::Progress::Snapshot &s) {
    const std::lock_guard<std::mutex> hold(lock);
    if (s.phase == qvphase_matching && s.activity != 0) seen->push_back(s);
  });
  ModelRun r = analysis_test::run_model(host,
                                        "proc quarnel data=work.d region=allobs; class treat; "
                                        "psdata treatvar=treat(treated='1') ps=p; match distance=ps " +
                                            match,
                                        {scored(treated, controls)});
  host.host().progress().observe({});
  host.host().progress().end_step();
  return r;
}

// The progress of a variable-ratio or full matching solved on a part of its pairs, as the host's
// line sees it: every round solves, then prices the treated units of the region, a count that
// starts at 0 and reaches them only as that round's pricing ends; the arcs held never shrink
// and end as MatchInfo's. The treated units crowd a band the controls spread thinly over, so
// that the start misses the optimum and the solve takes several rounds.
TEST(FlowMatch, EveryRoundSolvesThenCountsTheTreatedUnitsPricedUpToTheRegions) {
  constexpr int kTreated = 300, kControls = 900;
  std::vector<double> treated, controls;
  for (int i = 0; i < kTreated; ++i) treated.push_back(0.4 + 0.2 * std::fmod(i * 0.6180339887, 1.0));
  for (int j = 0; j < kControls; ++j) controls.push_back(0.2 + 0.6 * std::fmod(j * 0.4142135623, 1.0));
  for (const char *method : {"full(kmax=3 kmaxtreated=2)", "varratio(kmin=1 kmax=3)"}) {
    SCOPED_TRACE(method);
    std::vector<zuv::Progress::Snapshot> seen;
    const ModelRun r = observed_run(std::string("method=") + method + " caliper=.;", treated, controls, "0", &seen);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    ASSERT_EQ(kTreated, match_fact(r, "Matched Obs (Treated)"));
    ASSERT_FALSE(seen.empty());
    const int32_t rounds = seen.back().round;
    EXPECT_GE(rounds, 2) << "the start should miss the optimum";
    EXPECT_EQ(match_fact(r, "Arcs Held by the Solver"), seen.back().arcs);
    analysis_test::expect_rounds_price_up_to(seen, rounds, kTreated, 2, false);
  }
}

// Crowded treated units that the controls near them cannot serve: on a part of the pairs the
// group is refused before any solve, with the message the whole network gives.
TEST(FlowMatch, ATargetThePairsCannotCarryIsRefusedBeforeAnySolve) {
  std::vector<double> treated, controls;
  for (int i = 0; i < 200; ++i) treated.push_back(0.70 + 0.001 * (i % 50));
  for (int j = 0; j < 600; ++j) controls.push_back(0.2 + 0.6 * std::fmod(j * 0.4142135623, 1.0));
  for (const char *method : {"full(kmax=3 kmaxtreated=2)", "varratio(kmin=1 kmax=3)"}) {
    for (const char *most : {"0", "100000000"}) {
      SCOPED_TRACE(std::string(method) + (most[0] == '0' ? " on a part of the pairs" : " on all of them"));
      std::vector<zuv::Progress::Snapshot> seen;
      const ModelRun r =
          observed_run(std::string("method=") + method + " caliper(mult=one)=0.02;", treated, controls, most, &seen);
      ASSERT_EQ(1u, r.groups.size()) << r.messages;
      EXPECT_EQ("262 249", r.messages);
      EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                               [](const zuv::Progress::Snapshot &s) { return s.activity == qvactivity_solving; }));
      for (const auto &c : r.groups[0].cntl) EXPECT_EQ(0, c[qrn_cntl_matchid]);
    }
  }
}

}  // namespace

}  // namespace match_flow_test
