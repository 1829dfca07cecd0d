// Greedy matching and matching with replacement on small groups of scores from the data: the
// tie rule, EXACT= classes, shared and merged sets, the short and empty results, and the
// weights and sizes written for every unit; LaLonde for the random order and REPLACE K=3.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "analysis/match/sets.h"
#include "tests/analysis/model_records.h"

namespace match_cases_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::ModelRun;
using analysis_test::Unit;

struct Scored {
  double ps;
  double exact = 1;
};

// A region needs two units of each side: a pair of their own, in a class of their own, far
// below the others, joins every case but the one that forms no set.
constexpr Scored kFillerTreated{0.02, 9}, kFillerControl{0.01, 9};

Group scored(std::vector<Scored> treated, std::vector<Scored> controls, bool filler) {
  if (filler) {
    treated.push_back(kFillerTreated);
    controls.push_back(kFillerControl);
  }
  Group g;
  for (const Scored &u : treated) g.push_back(Unit{1, {1}, 1, 1, u.ps, {u.exact}});
  for (const Scored &u : controls) g.push_back(Unit{0, {1}, 1, 1, u.ps, {u.exact}});
  return g;
}

ModelRun run(const std::string &match, const Group &g) {
  AnalysisHost host;
  host.write("d", "treat,p,g\n1,0.5,1\n0,0.5,1\n");
  return analysis_test::run_model(
      host, "proc quarnel data=work.d region=allobs; class treat g; psdata treatvar=treat(treated='1') ps=p; " + match,
      {g});
}

// The control scores of every treated unit's set, by the treated unit's score.
std::map<double, std::vector<double>> sets_by_treated(const GroupResult &g) {
  std::map<int, std::vector<double>> ctl;
  for (const auto &c : g.cntl) {
    if (c[qrn_cntl_matchid] != 0) ctl[static_cast<int>(c[qrn_cntl_matchid])].push_back(c[qrn_cntl_ps]);
  }
  std::map<double, std::vector<double>> out;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) out[t[qrn_trt_ps]] = ctl[static_cast<int>(t[qrn_trt_matchid])];
  }
  return out;
}

using Sets = std::map<double, std::vector<double>>;

TEST(MatchCases, PairsTiesClassesAndResults) {
  struct Case {
    const char *name, *match;
    std::vector<Scored> treated, controls;
    Sets sets;
    const char *messages;
    bool filler = true;
  } cases[] = {
      {"equal distances: ascending takes the lower score",
       "match distance=ps method=greedy(k=1 order=ascending) caliper=.;",
       {{0.5}},
       {{0.4}, {0.6}},
       {{0.5, {0.4}}},
       ""},
      {"equal distances: descending takes the upper score",
       "match distance=ps method=greedy(k=1 order=descending) caliper=.;",
       {{0.5}},
       {{0.4}, {0.6}},
       {{0.5, {0.6}}},
       ""},
      {"within 1e-8 is a tie",
       "match distance=ps method=greedy(k=1 order=ascending) caliper=.;",
       {{0.5}},
       {{0.4}, {0.6 - 5e-9}},
       {{0.5, {0.4}}},
       ""},
      {"beyond 1e-8 the nearer wins",
       "match distance=ps method=greedy(k=1 order=ascending) caliper=.;",
       {{0.5}},
       {{0.4}, {0.6 - 5e-8}},
       {{0.5, {0.6 - 5e-8}}},
       ""},
      {"REPLACE leans to the upper score",
       "match distance=ps method=replace caliper=.;",
       {{0.5}},
       {{0.4}, {0.6}},
       {{0.5, {0.6}}},
       ""},
      {"1.05 and 1.1 are one class, 1.2 another",
       "match distance=ps method=greedy(k=1) exact=g caliper=.;",
       {{0.5, 1.05}},
       {{0.51, 1.2}, {0.8, 1.1}},
       {{0.5, {0.8}}},
       ""},
      {"1.0 and 1.2 are different classes",
       "match distance=ps method=greedy(k=1) exact=g caliper=.;",
       {{0.5, 1.0}, {0.3, 1.0}},
       {{0.51, 1.2}, {0.29, 1.0}},
       {{0.5, {0.29}}},
       "250 280"},
      {"three treated, two controls: the last in order stays out",
       "match distance=ps method=greedy(k=1) exact=g caliper=.;",
       {{0.5}, {0.6}, {0.7}},
       {{0.55}, {0.65}},
       {{0.7, {0.65}}, {0.6, {0.55}}},
       "250 280"},
      {"K=2 short of controls",
       "match distance=ps method=greedy(k=2) exact=g caliper=.;",
       {{0.5}},
       {{0.45}},
       {{0.5, {0.45}}},
       "251"},
      {"a caliper miss is not retried farther out",
       "match distance=ps method=greedy(k=1) caliper(mult=one)=0.05;",
       {{0.5}, {0.3}},
       {{0.58}, {0.31}},
       {{0.3, {0.31}}},
       "250 280"},
      {"no control within the caliper",
       "match distance=ps method=greedy(k=1) caliper(mult=one)=0.01;",
       {{0.5}, {0.3}},
       {{0.6}, {0.1}},
       {},
       "249 283",
       false},
      {"REPLACE K=1 shares a control",
       "match distance=ps method=replace caliper=.;",
       {{0.5}, {0.52}},
       {{0.51}, {0.9}},
       {{0.5, {0.51}}, {0.52, {0.51}}},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run(c.match, scored(c.treated, c.controls, c.filler));
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ(c.messages, r.messages);
    if (std::string(c.messages) == "250 280") {
      // The units left out of a set, of the treated units with the filler's.
      const std::string note = std::to_string(c.treated.size() - c.sets.size()) + " of the " +
                               std::to_string(c.treated.size() + 1) +
                               " treated units in the support region have no matched control.";
      ASSERT_EQ(2u, r.texts.size());
      EXPECT_EQ(note, r.texts[1]);
    }
    if (std::string(c.messages) == "249 283") {  // no set, and the note of the caliper that left none
      for (const auto &t : r.groups[0].trt) EXPECT_EQ(0.0, t[qrn_trt_matchid]);
      continue;
    }
    Sets expected = c.sets;
    expected[kFillerTreated.ps] = {kFillerControl.ps};
    EXPECT_EQ(expected, sets_by_treated(r.groups[0]));
    EXPECT_EQ(std::string(c.messages).empty() ? 0 : 4, r.status);
  }
}

// Every set's sizes and weights agree with its members; ids run from 1 without gaps.
void expect_consistent_sets(const GroupResult &g, bool replace_k) {
  std::map<int, int> ntrt, nctl;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) ++ntrt[static_cast<int>(t[qrn_trt_matchid])];
  }
  double repwgt = 0;
  for (const auto &c : g.cntl) {
    if (c[qrn_cntl_matchid] == 0) continue;
    ++nctl[static_cast<int>(c[qrn_cntl_matchid])];
    repwgt += c[qrn_cntl_matchwgt];
  }
  ASSERT_FALSE(ntrt.empty());
  EXPECT_EQ(1, ntrt.begin()->first);
  EXPECT_EQ(static_cast<int>(ntrt.size()), ntrt.rbegin()->first);
  EXPECT_EQ(ntrt.size(), nctl.size());
  int matched = 0;
  for (const auto &t : g.trt) {
    const int id = static_cast<int>(t[qrn_trt_matchid]);
    if (id == 0) continue;
    ++matched;
    EXPECT_EQ(nctl[id], t[qrn_trt_ncontrols]);
    EXPECT_EQ(1.0, t[qrn_trt_matchwgt]);
    EXPECT_DOUBLE_EQ(double(nctl[id]) / ntrt[id] + 1, t[qrn_trt_matchate]);
    EXPECT_EQ(2.0, t[qrn_trt_status]);
  }
  for (const auto &c : g.cntl) {
    const int id = static_cast<int>(c[qrn_cntl_matchid]);
    if (id == 0) continue;
    EXPECT_EQ(ntrt[id], c[qrn_cntl_ntreated]);
    if (!replace_k) {
      EXPECT_DOUBLE_EQ(double(ntrt[id]) / nctl[id], c[qrn_cntl_matchwgt]);
    }
    EXPECT_DOUBLE_EQ(c[qrn_cntl_matchwgt] + 1, c[qrn_cntl_matchwgt2]);
  }
  // Each treated unit hands out a total weight of 1.
  EXPECT_NEAR(matched, repwgt, 1e-9 * matched);
}

using analysis_test::run_lalonde;

TEST(MatchCases, ReplaceWithSeveralControlsMergesSets) {
  const ModelRun r = run_lalonde("match distance=lps method=replace(k=3) caliper=0.25;");
  ASSERT_EQ(1u, r.groups.size()) << r.messages;
  const GroupResult &g = r.groups[0];
  expect_consistent_sets(g, true);
  // Controls are shared: fewer sets than matched treated units, and some control weighs
  // more than 1 / 3.
  std::set<int> ids;
  int matched = 0;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) ids.insert(static_cast<int>(t[qrn_trt_matchid])), ++matched;
  }
  EXPECT_LT(ids.size(), static_cast<size_t>(matched));
  double most = 0;
  for (const auto &c : g.cntl)
    most = std::max(most, c[qrn_cntl_matchwgt] == c[qrn_cntl_matchwgt] ? c[qrn_cntl_matchwgt] : 0);
  EXPECT_GT(most, 1.0);
}

TEST(MatchCases, GreedySetsAreConsistent) {
  for (const char *match :
       {"match distance=lps method=greedy(k=2) caliper=0.25;", "match distance=lps method=replace caliper=0.25;"}) {
    SCOPED_TRACE(match);
    const ModelRun r = run_lalonde(match);
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    expect_consistent_sets(r.groups[0], false);
  }
}

// Pairs as (treated obs, control score), for comparing runs.
std::set<std::pair<double, double>> pairs(const GroupResult &g) {
  std::map<int, double> ctl;
  for (const auto &c : g.cntl) {
    if (c[qrn_cntl_matchid] != 0) ctl[static_cast<int>(c[qrn_cntl_matchid])] = c[qrn_cntl_ps];
  }
  std::set<std::pair<double, double>> out;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) out.insert({t[qrn_trt_obs], ctl[static_cast<int>(t[qrn_trt_matchid])]});
  }
  return out;
}

TEST(MatchCases, TheSeedReproducesARandomOrder) {
  const auto first = run_lalonde("match distance=lps method=greedy(k=1 order=random(seed=12345)) caliper=.;");
  const auto again = run_lalonde("match distance=lps method=greedy(k=1 order=random(seed=12345)) caliper=.;");
  const auto other = run_lalonde("match distance=lps method=greedy(k=1 order=random(seed=777)) caliper=.;");
  ASSERT_EQ(1u, first.groups.size()) << first.messages;
  ASSERT_EQ(1u, other.groups.size()) << other.messages;
  const auto a = pairs(first.groups[0]), b = pairs(again.groups[0]), c = pairs(other.groups[0]);
  EXPECT_EQ(185u, a.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The treated file is back in score order whatever the processing order was.
  const auto &trt = first.groups[0].trt;
  for (size_t i = 1; i < trt.size(); ++i) EXPECT_LE(trt[i - 1][qrn_trt_ps], trt[i][qrn_trt_ps]);
  for (size_t i = 0; i < trt.size(); ++i) EXPECT_EQ(static_cast<double>(i), trt[i][qrn_trt_index]);
}

}  // namespace
namespace {

// The set id of every record under REPLACE, as "k,caliper,side,record,matchid".
std::vector<std::string> replace_ids() {
  struct Case {
    const char *k, *caliper;
  } cases[] = {{"1", "0.25"}, {"3", "0.25"}, {"1", "."}, {"3", "."}};
  std::vector<std::string> out;
  for (const Case &c : cases) {
    const ModelRun r =
        run_lalonde(std::string("match distance=lps method=replace(k=") + c.k + ") caliper=" + c.caliper + ";");
    const std::string key = std::string(c.k) + "," + (c.caliper[0] == '.' ? "none" : c.caliper);
    const GroupResult &g = r.groups.at(0);
    for (size_t i = 0; i < g.trt.size(); ++i) {
      out.push_back(key + ",treated," + std::to_string(i) + "," + std::to_string(int(g.trt[i][qrn_trt_matchid])));
    }
    for (size_t i = 0; i < g.cntl.size(); ++i) {
      out.push_back(key + ",control," + std::to_string(i) + "," + std::to_string(int(g.cntl[i][qrn_cntl_matchid])));
    }
  }
  return out;
}

// Merged sets keep the ids that relabelling every later set at each merge gave: the fixture
// holds the ids of that way of merging, written by it before it was replaced.
TEST(MatchCases, ReplaceIdsAfterMergesAreThoseOfRelabelling) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/lalonde_replace_ids.csv"));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> expected;
  while (std::getline(in, line)) expected.push_back(line);
  ASSERT_EQ(2456u, expected.size());
  EXPECT_EQ(expected, replace_ids());
}

}  // namespace

}  // namespace match_cases_test
