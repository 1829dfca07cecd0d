// Full and variable-ratio matching on tied scores: the sets are of the allowed form (one treated
// unit with its controls, or in full matching one control with its treated units, within KMAX=
// and KMAXTREATED=) and hold the N controls asked, at the least total distance of the whole
// network. Random problems with scores rounded to 2 or 3 decimals and the targets of NCONTROL=,
// KMEAN= and the default (tests/fixtures/match/make_flow_ties.py) are solved on a part of the
// pairs and on all of them; where no sets of N controls reach the least total, a note says how
// many controls the sets hold. A problem whose pairs cannot give every treated unit its controls
// is refused on either solve.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "analysis/match/sets.h"
#include "tests/analysis/model_records.h"
#include "zuv/runtime/session.h"

namespace match_full_stars_test {

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::GroupResult;
using analysis_test::match_fact;
using analysis_test::ModelRun;
using analysis_test::Unit;

// The sets of a group by id: their treated units and controls.
struct Set {
  int ntrt = 0, nctl = 0;
};

std::map<int, Set> sets_of(const GroupResult &g) {
  std::map<int, Set> sets;
  for (const auto &t : g.trt) {
    if (t[qrn_trt_matchid] != 0) ++sets[static_cast<int>(t[qrn_trt_matchid])].ntrt;
  }
  for (const auto &c : g.cntl) {
    if (c[qrn_cntl_matchid] != 0) ++sets[static_cast<int>(c[qrn_cntl_matchid])].nctl;
  }
  return sets;
}

struct Limits {
  int kmin = 1, kmax = 1, kmaxtreated = 1;
};

// Every set is one treated unit with KMIN to KMAX controls, or one control with up to
// KMAXTREATED treated units; the sizes the records carry are those of the members.
void expect_allowed_form(const GroupResult &g, const Limits &l) {
  const std::map<int, Set> sets = sets_of(g);
  for (const auto &[id, s] : sets) {
    SCOPED_TRACE("set " + std::to_string(id));
    ASSERT_GE(s.ntrt, 1);
    ASSERT_GE(s.nctl, 1);
    if (s.ntrt == 1) {
      EXPECT_GE(s.nctl, l.kmin);
      EXPECT_LE(s.nctl, l.kmax);
    } else {
      EXPECT_EQ(1, s.nctl);
      EXPECT_LE(s.ntrt, l.kmaxtreated);
    }
  }
  for (const auto &t : g.trt) {
    const int id = static_cast<int>(t[qrn_trt_matchid]);
    if (id != 0) {
      EXPECT_EQ(sets.at(id).nctl, t[qrn_trt_ncontrols]);
    }
  }
  for (const auto &c : g.cntl) {
    const int id = static_cast<int>(c[qrn_cntl_matchid]);
    if (id != 0) {
      EXPECT_EQ(sets.at(id).ntrt, c[qrn_cntl_ntreated]);
    }
  }
}

int matched(const std::vector<std::vector<double>> &records, int32_t field) {
  int n = 0;
  for (const auto &r : records) n += r[field] != 0;
  return n;
}

// Two treated units and three controls share a score: {1, 3} and {2, 4} are as short as any
// full matching and hold the 2 controls NCONTROL= asks for.
TEST(FullStars, TiedScoresMatchTheControlsAsked) {
  AnalysisHost host;
  host.write("d", "id,treat,ps\n1,1,0.5\n2,1,0.5\n3,0,0.5\n4,0,0.5\n5,0,0.5\n6,0,0.3\n");
  Group units;
  for (const double p : {0.5, 0.5}) units.push_back(Unit{1, {1}, 1, 1, p});
  for (const double p : {0.5, 0.5, 0.5, 0.3}) units.push_back(Unit{0, {1}, 1, 1, p});
  for (const char *solve : {"0", "100000000"}) {
    SCOPED_TRACE(std::string("most pairs solved whole: ") + solve);
    host.session().set_macro("_testflowwholemost", solve);
    const ModelRun r = analysis_test::run_model(host,
                                                "proc quarnel data=work.d; class treat; "
                                                "psdata treatvar=treat(treated='1') ps=ps; "
                                                "match method=full(kmax=3 kmaxtreated=2 ncontrol=2) caliper=.;",
                                                {units});
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    EXPECT_EQ("", r.messages);
    const GroupResult &g = r.groups[0];
    expect_allowed_form(g, {1, 3, 2});
    EXPECT_EQ(2, matched(g.trt, qrn_trt_matchid));
    EXPECT_EQ(2, matched(g.cntl, qrn_cntl_matchid));
    EXPECT_EQ(2, match_fact(r, "Matched Obs (Control)"));
    EXPECT_EQ(2, match_fact(r, "Matched Sets"));
    EXPECT_EQ(0, match_fact(r, "Total Absolute Difference"));
    for (const auto &c : g.cntl) {
      if (c[qrn_cntl_matchid] != 0) {
        EXPECT_EQ(0.5, c[qrn_cntl_ps]);
      }
    }
  }
}

struct TieProblem {
  int id = 0, n = 0, matched_treated = 0;
  Limits limits;
  std::string method, ratio, value, distance, caliper, outcome, exact;
  int classes = 1;
  double total = 0;
  Group units;
};

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream f(line);
  for (std::string x; std::getline(f, x, ',');) out.push_back(x);
  return out;
}

std::vector<TieProblem> tie_problems() {
  std::vector<TieProblem> out;
  std::ifstream in(zuv::test::source_path("tests/fixtures/match/flow_ties.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = fields(line);
    TieProblem p;
    p.id = std::stoi(f[0]);
    p.method = f[1];
    p.limits = {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    p.ratio = f[5];
    p.value = f[6];
    p.distance = f[7];
    p.caliper = f[8];
    p.classes = std::stoi(f[9]);
    p.outcome = f[12];
    p.n = std::stoi(f[13]);
    p.total = std::stod(f[14]);
    p.matched_treated = std::stoi(f[15]);
    p.exact = f[16];
    out.push_back(p);
  }
  std::ifstream units(zuv::test::source_path("tests/fixtures/match/flow_ties_units.csv"));
  std::getline(units, line);
  while (std::getline(units, line)) {
    const auto f = fields(line);
    out.at(std::stoul(f[0])).units.push_back(Unit{std::stod(f[1]), {1}, 1, 1, std::stod(f[2]), {std::stod(f[3])}});
  }
  return out;
}

std::string method_options(const TieProblem &p) {
  const Limits &l = p.limits;
  std::string o = p.method == "varratio"
                      ? "varratio(kmin=" + std::to_string(l.kmin) + " kmax=" + std::to_string(l.kmax)
                      : "full(kmax=" + std::to_string(l.kmax) + " kmaxtreated=" + std::to_string(l.kmaxtreated);
  if (p.ratio == "ncontrol") o += " ncontrol=" + std::to_string(static_cast<int>(std::stod(p.value)));
  if (p.ratio == "kmean") o += " kmean=" + p.value;
  return o + ")";
}

ModelRun run(const TieProblem &p, bool whole) {
  AnalysisHost host;
  host.session().set_macro("_testflowwholemost", whole ? "100000000" : "0");
  host.write("d", "treat,p,g\n1,0.5,1\n0,0.5,1\n");
  const std::string match = "match distance=" + p.distance + " method=" + method_options(p) +
                            (p.classes > 1 ? " exact=g" : "") +
                            (p.caliper == "." ? " caliper=.;" : " caliper(mult=one)=" + p.caliper + ";");
  return analysis_test::run_model(
      host, "proc quarnel data=work.d region=allobs; class treat g; psdata treatvar=treat(treated='1') ps=p; " + match,
      {p.units});
}

TEST(FullStars, TiedProblemsReachTheLeastTotalInSetsOfTheAllowedFormAndSize) {
  const std::vector<TieProblem> all = tie_problems();
  ASSERT_EQ(240u, all.size());
  std::map<std::string, int> kinds;
  for (const TieProblem &p : all) {
    ASSERT_FALSE(p.units.empty());
    ++kinds[p.method + " " + p.outcome + " " + p.exact];
    for (const bool whole : {false, true}) {
      SCOPED_TRACE("problem " + std::to_string(p.id) + (whole ? " on all its pairs" : " on a part of its pairs"));
      const ModelRun r = run(p, whole);
      if (p.outcome == "toofew") {
        // No flow gives every treated unit with a pair its controls.
        EXPECT_NE(std::string::npos, r.messages.find("262 249")) << r.messages;
      }
      if (p.outcome != "done") {
        EXPECT_TRUE(r.groups.empty() || matched(r.groups[0].trt, qrn_trt_matchid) == 0) << r.messages;
        continue;
      }
      ASSERT_EQ(1u, r.groups.size()) << r.messages;
      const GroupResult &g = r.groups[0];
      EXPECT_NEAR(p.total, match_fact(r, "Total Absolute Difference"), 1e-9);
      EXPECT_EQ(p.matched_treated, matched(g.trt, qrn_trt_matchid));
      expect_allowed_form(g, p.limits);
      const int controls = matched(g.cntl, qrn_cntl_matchid);
      EXPECT_EQ(controls, match_fact(r, "Matched Obs (Control)"));
      const std::string raised = "raised from " + std::to_string(p.n) + " to " + std::to_string(controls) + ":";
      bool noted = false;
      for (const std::string &t : r.texts) noted = noted || t.find(raised) != std::string::npos;
      if (p.exact == "longer" || p.exact == "none") {
        // No sets of N controls are as short: the least total's sets hold more, and say so.
        EXPECT_GT(controls, p.n);
        EXPECT_TRUE(noted) << r.messages;
        EXPECT_NE(std::string::npos, r.messages.find("310")) << r.messages;
      } else {
        EXPECT_EQ(p.n, controls);
        EXPECT_EQ(std::string::npos, r.messages.find("310")) << r.messages;
      }
    }
  }
  // Each kind is there to be tested: variable ratio, full matching whose sets of N controls
  // reach the least total, and full matching whose do not.
  EXPECT_GT(kinds["varratio done ."], 40);
  EXPECT_GT(kinds["full done same"], 100);
  EXPECT_GT(kinds["full done longer"] + kinds["full done none"], 15);
  EXPECT_GT(kinds["varratio toofew ."] + kinds["full toofew ."], 15);
}

}  // namespace

}  // namespace match_full_stars_test
