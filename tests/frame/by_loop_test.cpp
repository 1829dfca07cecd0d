// The BY-group loop of qrn_main over FRAME.STUDY (two BY groups), with the results of
// scripted phases and writers chosen by each case: the routines called in each group, the
// output groups left in the output tree, the match indicator the writers get and the final
// status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/phases.h"
#include "base/objmsg.h"
#include "frame/procedure.h"
#include "tests/frame/frame_fixture.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/catalog.h"

namespace {

// The hook through which the running case answers for the scripted phases and writers, by
// routine name; null between runs.
struct ScriptHook {
  int32_t (*result)(void *context, const char *routine, qrn_state *state);
  void *context;
};
ScriptHook *script_hook = nullptr;

// The answer of the running case, or 0 without one.
int32_t script_result(const char *routine, qrn_state *state) {
  if (script_hook == nullptr || script_hook->result == nullptr) return 0;
  return script_hook->result(script_hook->context, routine, state);
}

// Results by routine (without its qrn_ prefix), for every group or as "routine@group".
using Results = std::map<std::string, int32_t>;

struct Script {
  Results results;
  std::vector<std::string> calls;    // one line per BY group: the routines in order
  std::vector<int32_t> stratashown;  // seen by each per-stratum box plot
};

int32_t answer(void *context, const char *routine, qrn_state *state) {
  auto *script = static_cast<Script *>(context);
  std::string name = std::string(routine).substr(4);
  if (name == "read_data") script->calls.emplace_back();
  if (script->calls.empty()) script->calls.emplace_back();
  std::string &line = script->calls.back();
  line += (line.empty() ? "" : ", ") + name;
  if (name == "plot_strata_box") script->stratashown.push_back(state->group.stratashown);
  const std::string group = "@" + std::to_string(script->calls.size());
  if (auto it = script->results.find(name + group); it != script->results.end()) return it->second;
  if (auto it = script->results.find(name); it != script->results.end()) return it->second;
  return 0;
}

// The phases that read the data answer from the script here, as the stand-ins do, and a
// failure stops the group with the status theirs gives.
int32_t scripted(const char *routine, qrn_state *state) {
  const int32_t r = script_result(routine, state);
  if (r != 0) state->run.status = zmax(state->run.status, 112);
  return r != 0 ? 1 : 0;
}
int32_t scripted_read(qrn_state *state) { return scripted("qrn_read_data", state); }
int32_t scripted_levelize(qrn_state *state) { return scripted("qrn_levelize", state); }
// The fit and the scoring stop a group without raising the status.
int32_t scripted_fit(qrn_state *state) { return script_result("qrn_fit_psmodel", state) != 0 ? 1 : 0; }
int32_t scripted_scores(qrn_state *state) { return script_result("qrn_compute_scores", state) != 0 ? 1 : 0; }
int32_t scripted_region(qrn_state *state) { return scripted("qrn_find_region", state); }
int32_t scripted_sort_ps(qrn_state *state) { return scripted("qrn_sort_by_ps", state); }
int32_t scripted_sort_obs(qrn_state *state) { return scripted("qrn_sort_by_obs", state); }
int32_t scripted_split(qrn_state *state) {
  script_result("qrn_split_groups", state);
  return 0;
}
// Matching answers from the script; a failed sort inside it stops the group, any failure
// clears the group's matching.
int32_t scripted_match(qrn_state *state) {
  const int32_t r = script_result("qrn_match", state);
  if (r == 1) state->run.status = zmax(state->run.status, 112);
  if (r != 0) state->group.matching = 0;
  return r;
}
int32_t scripted_mah_cov(qrn_state *state) {
  script_result("qrn_mah_cov", state);
  return 0;
}
int32_t scripted_matched_balance(qrn_state *state) {
  script_result("qrn_matched_balance", state);
  return 0;
}
int32_t scripted_match_free(qrn_state *state) {
  script_result("qrn_match_free", state);
  return 0;
}
// The strata answer 0 formed, 1 cannot be formed, 2 do not increase.
int32_t scripted_strata(qrn_state *state) {
  state->group.strataformed = 1;
  const int32_t r = script_result("qrn_form_strata", state);
  if (r != 0) state->run.status = zmax(state->run.status, 4);
  if (r == 1) state->group.strata = 0;
  if (r == 2) state->group.strataformed = 0;
  return r == 1 ? 1 : 0;
}
int32_t scripted_strata_stats(qrn_state *state) {
  script_result("qrn_strata_stats", state);
  return 0;
}
void scripted_strata_std_diffs(qrn_state *state) { script_result("qrn_strata_std_diffs", state); }
void scripted_std_diffs(qrn_state *state) { script_result("qrn_std_diffs", state); }
void scripted_datainfo(qrn_state *state) { script_result("qrn_table_datainfo", state); }
void scripted_empty(qrn_state *state) { script_result("qrn_table_empty", state); }
void scripted_psinfo(qrn_state *state) { script_result("qrn_table_psinfo", state); }
void scripted_stratainfo(qrn_state *state) { script_result("qrn_table_stratainfo", state); }
void scripted_varinfo(qrn_state *state) { script_result("qrn_table_varinfo", state); }
void scripted_stddiff(qrn_state *state) { script_result("qrn_table_stddiff", state); }
void scripted_largestwgt(qrn_state *state) { script_result("qrn_table_largestwgt", state); }
void scripted_matchmost(qrn_state *state) { script_result("qrn_table_matchmost", state); }
void scripted_stratavarinfo(qrn_state *state) { script_result("qrn_table_stratavarinfo", state); }
void scripted_stratastddiff(qrn_state *state) { script_result("qrn_table_stratastddiff", state); }
int32_t scripted_outdata(qrn_state *state, int32_t matched, int32_t strata) {
  script_result(matched ? (strata ? "qrn_write_outdata matched strata" : "qrn_write_outdata matched")
                        : (strata ? "qrn_write_outdata strata" : "qrn_write_outdata"),
                state);
  return 0;
}
void scripted_matchinfo(qrn_state *state, int32_t matched) {
  script_result(matched ? "qrn_table_matchinfo matched" : "qrn_table_matchinfo", state);
}

void scripted_writer(const char *routine, qrn_state *state) { script_result(routine, state); }
int32_t scripted_cdf(const char *routine, qrn_state *state) {
  if (script_result(routine, state) == 0) return 0;
  state->run.status = zmax(state->run.status, 112);
  return 1;
}

struct ScriptedPhases {
  qrn_phasetab table = qrn_phases_real;
  ScriptedPhases() {
    table.read_data = scripted_read;
    table.levelize = scripted_levelize;
    table.fit_psmodel = scripted_fit;
    table.compute_scores = scripted_scores;
    table.find_region = scripted_region;
    table.sort_by_ps = scripted_sort_ps;
    table.sort_by_obs = scripted_sort_obs;
    table.split_groups = scripted_split;
    table.mah_cov = scripted_mah_cov;
    table.match = scripted_match;
    table.matched_balance = scripted_matched_balance;
    table.match_free = scripted_match_free;
    table.form_strata = scripted_strata;
    table.strata_stats = scripted_strata_stats;
    table.strata_std_diffs = scripted_strata_std_diffs;
    table.std_diffs = scripted_std_diffs;
    table.table_datainfo = scripted_datainfo;
    table.table_empty = scripted_empty;
    table.table_psinfo = scripted_psinfo;
    table.table_stratainfo = scripted_stratainfo;
    table.table_varinfo = scripted_varinfo;
    table.table_stddiff = scripted_stddiff;
    table.table_largestwgt = scripted_largestwgt;
    table.table_matchmost = scripted_matchmost;
    table.table_stratavarinfo = scripted_stratavarinfo;
    table.table_stratastddiff = scripted_stratastddiff;
    table.table_matchinfo = scripted_matchinfo;
    table.write_outdata = scripted_outdata;
    table.plot_prep = [](qrn_state *s) { scripted_writer("qrn_plot_prep", s); };
    table.plot_stddiff = [](qrn_state *s) { scripted_writer("qrn_plot_stddiff", s); };
    table.plot_box = [](qrn_state *s) { scripted_writer("qrn_plot_box", s); };
    table.plot_cdf = [](qrn_state *s) { return scripted_cdf("qrn_plot_cdf", s); };
    table.plot_bar = [](qrn_state *s) { scripted_writer("qrn_plot_bar", s); };
    table.plot_cloud = [](qrn_state *s) { scripted_writer("qrn_plot_cloud", s); };
    table.plot_wgtcloud = [](qrn_state *s) { scripted_writer("qrn_plot_wgtcloud", s); };
    table.plot_strata_stddiff = [](qrn_state *s) { scripted_writer("qrn_plot_strata_stddiff", s); };
    table.plot_strata_box = [](qrn_state *s) { scripted_writer("qrn_plot_strata_box", s); };
    table.plot_strata_cdf = [](qrn_state *s) { return scripted_cdf("qrn_plot_strata_cdf", s); };
    table.plot_strata_bar = [](qrn_state *s) { scripted_writer("qrn_plot_strata_bar", s); };
    table.plot_strata_cloud = [](qrn_state *s) { scripted_writer("qrn_plot_strata_cloud", s); };
    qrn_phases = &table;
  }
  ~ScriptedPhases() { qrn_phases = &qrn_phases_real; }
};

struct LoopRun {
  Script script;
  std::string groups;  // names of the output groups in the tree, in order
  int32_t status = -1;
  std::optional<int32_t> failure;
  std::string messages;
};

LoopRun run(const std::string &statements, Results results, const std::string &data = "frame.study") {
  frame_test::FrameHost host;
  LoopRun r;
  r.script.results = std::move(results);
  ScriptHook hook{answer, &r.script};
  script_hook = &hook;
  ScriptedPhases phases;
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=" + data + statements);
  script_hook = nullptr;
  for (const auto &node : zuv::export_output_tree(step)) {
    if (node["kind"] == "group") r.groups += (r.groups.empty() ? "" : " ") + node["name"].get<std::string>();
  }
  r.status = step.status();
  r.failure = step.failure();
  r.messages = frame_test::message_list(step);
  return r;
}

const char kModel[] = "; class treat; psmodel treat = age educ;";

// The phases of a group that goes on, before its tables.
const char kAnalysis[] = "read_data, levelize, fit_psmodel, compute_scores, find_region";

TEST(ByGroupLoop, EveryGroupRunsThePhasesAndTheWritersInOrder) {
  const LoopRun r = run(std::string(kModel) + " by site; output out=work.o;", {});
  ASSERT_FALSE(r.failure) << r.messages;
  ASSERT_EQ(2u, r.script.calls.size());
  const std::string group =
      std::string(kAnalysis) + ", split_groups, std_diffs, table_datainfo, table_psinfo, write_outdata";
  EXPECT_EQ(group, r.script.calls[0]);
  EXPECT_EQ(group, r.script.calls[1]);
  // Without ASSESS the main group is opened and closed even though nothing goes into it.
  EXPECT_EQ("Assessment Assessment", r.groups);
  EXPECT_EQ(0, r.status);
}

TEST(ByGroupLoop, NoGroupLeavesOnlyTheSetUp) {
  frame_test::FrameHost host;
  Script script;
  ScriptHook hook{answer, &script};
  script_hook = &hook;
  ScriptedPhases phases;
  const std::string empty = host.work + "/empty.csv";
  FILE *f = std::fopen(empty.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs("treat,age\n", f);
  std::fclose(f);
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=work.empty; class treat; psmodel treat = age;");
  script_hook = nullptr;
  EXPECT_FALSE(step.failed()) << frame_test::message_list(step);
  EXPECT_TRUE(script.calls.empty());
  // A data set of no observations is not a quiet success: the step says so, with status 4.
  EXPECT_EQ(4, step.status());
  bool warned = false;
  for (const zuv::MessageRecord &m : step.messages()) {
    warned = warned || (m.severity == zuv::Severity::warning &&
                        m.text == "Data set WORK.EMPTY has no observations; there is nothing to analyse.");
  }
  EXPECT_TRUE(warned) << frame_test::message_list(step);
}

TEST(ByGroupLoop, MatchingWithAssessment) {
  const std::string statements =
      std::string(kModel) + " by site; match method=full(kmax=2); assess / nmatchmost=3; output out=work.o;";
  const std::string tables = "table_datainfo, table_psinfo, ";
  const std::string assessed = "table_stddiff, table_matchmost, plot_prep, plot_stddiff";
  // Matching that succeeds: the writers get the indicator of a successful match.
  LoopRun ok = run(statements, {});
  EXPECT_EQ(std::string(kAnalysis) +
                ", sort_by_ps, split_groups, match, matched_balance, match_free, std_diffs, "
                "sort_by_obs, " +
                tables + "table_matchinfo matched, " + assessed + ", write_outdata matched",
            ok.script.calls[0]);
  // With ASSESS the main group is opened, closed at once and opened again for its content.
  EXPECT_EQ("Assessment Assessment Assessment Assessment", ok.groups);
  // A failed match clears the indicator only; the arrays are still freed and the group goes on.
  LoopRun failed = run(statements, {{"match@1", 101}});
  EXPECT_EQ(std::string(kAnalysis) + ", sort_by_ps, split_groups, match, match_free, std_diffs, sort_by_obs, " +
                tables + "table_matchinfo, " + assessed + ", write_outdata",
            failed.script.calls[0]);
  EXPECT_NE(std::string::npos, failed.script.calls[1].find("table_matchinfo matched"));
  EXPECT_EQ(0, failed.status);
  // A failed sort inside matching: the status of a stopped group.
  EXPECT_EQ(112, run(statements, {{"match@2", 1}}).status);
  // The Mahalanobis covariance comes first with STAT=MAH.
  LoopRun mah = run(std::string(kModel) + " match distance=mah(var=(x1));", {});
  EXPECT_NE(std::string::npos, mah.script.calls[0].find("split_groups, mah_cov, match, matched_balance"));
}

TEST(ByGroupLoop, AFailedPhaseAbandonsItsGroupOnly) {
  const std::string statements = std::string(kModel) + " by site; match; assess; output out=work.o;";
  struct Case {
    const char *phase;
    const char *calls;  // of the first group, which is abandoned
    int32_t status;
  } cases[] = {
      {"read_data", "read_data", 112},
      {"levelize", "read_data, levelize", 112},
      {"fit_psmodel", "read_data, levelize, fit_psmodel", 0},
      {"compute_scores", "read_data, levelize, fit_psmodel, compute_scores", 0},
      {"find_region", "read_data, levelize, fit_psmodel, compute_scores, find_region", 112},
      {"sort_by_ps", "read_data, levelize, fit_psmodel, compute_scores, find_region, sort_by_ps", 112},
      {"sort_by_obs",
       "read_data, levelize, fit_psmodel, compute_scores, find_region, sort_by_ps, split_groups, match, "
       "matched_balance, match_free, std_diffs, sort_by_obs",
       112},
  };
  for (const Case &c : cases) {
    const LoopRun r = run(statements, {{std::string(c.phase) + "@1", 1}});
    ASSERT_EQ(2u, r.script.calls.size()) << c.phase;
    EXPECT_EQ(c.calls, r.script.calls[0]) << c.phase;
    EXPECT_NE(std::string::npos, r.script.calls[1].find("write_outdata matched")) << c.phase;
    // Only the second group reached its output groups.
    EXPECT_EQ("Assessment Assessment", r.groups) << c.phase;
    EXPECT_EQ(c.status, r.status) << c.phase;
  }
}

TEST(ByGroupLoop, ScoresFromTheDataAreNeverFitted) {
  const LoopRun r = run("; class treat; by site; psdata treatvar=treat ps=score;", {});
  ASSERT_EQ(2u, r.script.calls.size());
  for (const std::string &calls : r.script.calls) EXPECT_EQ(std::string::npos, calls.find("fit_psmodel")) << calls;
}

TEST(ByGroupLoop, Strata) {
  const std::string base = std::string(kModel) + " by site; strata nstrata=3;";
  const std::string phases = std::string(kAnalysis) + ", sort_by_ps, split_groups, form_strata";
  // Strata without ASSESS: StrataInfo, but no strata group.
  LoopRun plain = run(base + " output out=work.o;", {});
  EXPECT_EQ(phases +
                ", strata_stats, strata_std_diffs, std_diffs, sort_by_obs, table_datainfo, table_psinfo, "
                "table_stratainfo, write_outdata strata",
            plain.script.calls[0]);
  EXPECT_EQ("Assessment Assessment", plain.groups);
  // With ASSESS, a strata group follows the main group.
  LoopRun assessed = run(base + " assess / varinfo plots=box;", {});
  EXPECT_EQ("Assessment Assessment StrataAssessment Assessment Assessment StrataAssessment", assessed.groups);
  EXPECT_NE(std::string::npos,
            assessed.script.calls[0].find("plot_box, table_stratavarinfo, table_stratastddiff, plot_strata_stddiff, "
                                          "plot_strata_box"));
  EXPECT_EQ((std::vector<int32_t>{3, 3}), assessed.script.stratashown);
  // Strata that cannot be formed: no strata statistics, no StrataInfo, no strata group, but the
  // records are still sorted back into observation order.
  LoopRun unformed = run(base + " assess;", {{"form_strata@1", 1}});
  EXPECT_EQ(phases +
                ", std_diffs, sort_by_obs, table_datainfo, table_psinfo, table_stddiff, plot_prep, "
                "plot_stddiff",
            unformed.script.calls[0]);
  EXPECT_EQ("Assessment Assessment Assessment Assessment StrataAssessment", unformed.groups);
  EXPECT_EQ(4, unformed.status);
  // Strata whose boundaries do not increase: statistics and StrataInfo, no per-stratum
  // differences and no strata group.
  LoopRun flat = run(base + " assess;", {{"form_strata@2", 2}});
  EXPECT_EQ(phases +
                ", strata_stats, std_diffs, sort_by_obs, table_datainfo, table_psinfo, table_stratainfo, "
                "table_stddiff, plot_prep, plot_stddiff",
            flat.script.calls[1]);
  EXPECT_EQ("Assessment Assessment StrataAssessment Assessment Assessment", flat.groups);
  // The per-stratum plots show at most 64 strata.
  LoopRun many = run(std::string(kModel) + " strata nstrata=100; assess / plots=box;", {});
  EXPECT_EQ((std::vector<int32_t>{64}), many.script.stratashown);
  // MATCH drops the strata: no strata phase and no strata group.
  LoopRun both = run(std::string(kModel) + " match; strata; assess;", {});
  EXPECT_EQ(std::string::npos, both.script.calls[0].find("strata"));
  EXPECT_EQ("Assessment Assessment", both.groups);
  EXPECT_EQ(4, both.status);
}

TEST(ByGroupLoop, AFailedCdfPlotClosesItsGroupAndStillWritesTheOutput) {
  const std::string statements =
      std::string(kModel) + " by site; strata; assess / plots=(cdf cloud); output out=work.o;";
  const LoopRun r = run(statements, {{"plot_cdf@1", 1}});
  ASSERT_EQ(2u, r.script.calls.size());
  // The group's later plots and its strata group are skipped; its output observations are not.
  EXPECT_NE(std::string::npos, r.script.calls[0].find("plot_cdf, write_outdata strata")) << r.script.calls[0];
  EXPECT_EQ(std::string::npos, r.script.calls[0].find("plot_cloud"));
  EXPECT_NE(std::string::npos, r.script.calls[1].find("plot_cloud, table_stratastddiff"));
  EXPECT_EQ("Assessment Assessment Assessment Assessment StrataAssessment", r.groups);
  EXPECT_EQ(112, r.status);
  // The same for a failed per-stratum CDF plot.
  const LoopRun s = run(statements, {{"plot_strata_cdf@2", 1}});
  EXPECT_NE(std::string::npos, s.script.calls[1].find("plot_strata_cdf, write_outdata strata"));
  EXPECT_EQ(112, s.status);
}

TEST(ByGroupLoop, TheOptionStatusIsHandedOn) {
  // A warning of option processing stays the run's status when every group goes on.
  const LoopRun r = run(std::string(kModel) + " output out=work.o1; output out=work.o2;", {});
  EXPECT_EQ("206", r.messages);
  EXPECT_EQ(4, r.status);
  EXPECT_FALSE(r.failure);
}

}  // namespace

namespace {

// At each group's read: records whether the reset left every per-group flag clear, then sets
// them all, as a read that drops variables would.
struct FlagProbe {
  std::vector<bool> clear_at_read;
  int32_t sizes[3] = {-1, -1, -1};
};

int32_t probe_flags(void *context, const char *routine, qrn_state *state) {
  auto *probe = static_cast<FlagProbe *>(context);
  if (std::string(routine) != "qrn_read_data") return 0;
  const std::pair<int32_t *, int32_t> flags[] = {{state->group.assess_drop, state->balance.ncontdisp},
                                                 {state->group.stat_excl, state->statvec.veclen},
                                                 {state->group.num_missing, state->model.nnum}};
  bool clear = true;
  for (int k = 0; k < 3; ++k) {
    probe->sizes[k] = flags[k].second;
    for (int32_t i = 0; i < flags[k].second; ++i) {
      clear = clear && flags[k].first[i] == 0;
      flags[k].first[i] = 1;
    }
  }
  probe->clear_at_read.push_back(clear);
  return 0;
}

}  // namespace

TEST(ByGroupLoop, TheGroupResetClearsTheFlagsOfDroppedVariables) {
  frame_test::FrameHost host;
  FlagProbe probe;
  ScriptHook hook{probe_flags, &probe};
  script_hook = &hook;
  ScriptedPhases phases;
  zuv::Step &step = host.run([] { qrn_main(); },
                             "proc quarnel data=frame.study; class treat; psmodel treat = age educ; by site;"
                             " assess var=(age educ x1);");
  script_hook = nullptr;
  ASSERT_FALSE(step.failed()) << frame_test::message_list(step);
  EXPECT_EQ((std::vector<bool>{true, true}), probe.clear_at_read);
  EXPECT_EQ(3, probe.sizes[0]);  // the three ASSESS VAR= variables
  EXPECT_EQ(5, probe.sizes[1]);  // their statistic slots, then PS and LPS
  EXPECT_EQ(3, probe.sizes[2]);  // age, educ and the assess-only x1
}
