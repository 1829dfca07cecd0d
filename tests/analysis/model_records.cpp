/*
 * Runs the procedure on units held in memory and copies what its phases leave into plain vectors
 * for the tests to compare. run_model puts its own phase table in place for one run: lay_out
 * writes the next group's records, the split files are copied just before the matched balance, and
 * capture, standing in for the last of the replaced phases, appends one GroupResult. These
 * functions reach the caller's groups and results through variables at file level, so runs cannot
 * overlap. The remaining functions read the LaLonde data and its reference values from files.
 */
#include "tests/analysis/model_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/lregview.h"
#include "analysis/phases.h"
#include "analysis/scoresort.h"
#include "base/services.h"
#include "frame/procedure.h"
#include "host/files.h"
#include "state/vecslots.h"
#include "tests/support/test_host.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace analysis_test {

namespace {

// Points at the caller's groups while run_model runs and is null otherwise; nothing here owns
// them.
const std::vector<Group> *current_groups = nullptr;
std::vector<GroupResult> *current_results = nullptr;
// lay_out moves this on by one per call, so groups are used in the order given, and a program may
// not form more groups than it was passed.
size_t next_group = 0;

// Takes the place of levelization. The group must not be empty, and its first unit sets the design
// width for all of them. Returns 1 if the record view cannot be set up, before any record is
// written.
int32_t lay_out(qrn_state *s) {
  const Group &g = (*current_groups)[next_group++];
  const int32_t D = static_cast<int32_t>(g.front().x.size());
  qrn_reccounts counts;
  // The view's layout depends on these counts, so they are worked out first.
  qrn_record_counts(&s->input, &s->model, &s->weights, &s->balance, &s->statvec, &counts);
  if (qrn_lreg_view(&counts, D, &s->group, &s->work, &s->run) != 0) return 1;
  s->group.designwidth = D;
  s->group.ftrt = s->group.fctl = 0;
  s->group.ntrtrec = s->group.nctlrec = 0;
  const qrn_recview &v = s->work.lregview;
  void *file = s->work.uf[qrn_uf_lreg];
  // Each group starts on an empty file, free of records from the group before.
  qvufreset(file, qvuf_empty);
  double obs = 0;
  for (const Unit &u : g) {
    // The buffer is used again for each unit; clearing it makes the fields not set below zero
    // rather than left over from the last unit.
    std::memset(v.buffer, 0, v.length);
    *v.slot[qrn_lreg_obs] = ++obs;
    *v.slot[qrn_lreg_freq] = u.freq;
    *v.slot[qrn_lreg_weight] = u.weight;
    *v.slot[qrn_lreg_psvalue] = u.psvalue;
    *v.slot[qrn_lreg_treat] = u.treat;
    std::memcpy(v.block[qrn_lregb_design], u.x.data(), 8 * u.x.size());
    // Copies no more exact values than both the unit and the model have. With one value in the
    // unit and two in the model, the second stays 0 from the clearing above.
    const size_t nexact = std::min(u.exact.size(), static_cast<size_t>(s->model.nexact));
    if (nexact > 0) std::memcpy(v.block[qrn_lregb_exact], u.exact.data(), 8 * nexact);
    (u.treat > 0.5 ? s->group.ftrt : s->group.fctl) += static_cast<int64_t>(u.freq);
    // The line above sums frequencies while this one counts records: a treated unit with frequency
    // 3 adds 3 to ftrt and 1 to ntrtrec.
    ++(u.treat > 0.5 ? s->group.ntrtrec : s->group.nctlrec);
    qvufwrite(file, v.buffer, static_cast<int32_t>(v.length));
  }
  s->group.nused = static_cast<int32_t>(g.size());
  return 0;
}

// Reads a file's records as rows of doubles, 8 bytes to a value. The bytes are copied, since a
// byte buffer need not be aligned for doubles.
std::vector<std::vector<double>> records(qrn_state *s, int32_t file, int32_t count, uint32_t length) {
  std::vector<std::vector<double>> out;
  for (const auto &r : read_records(s, file, count, length)) {
    std::vector<double> d(r.size() / 8);
    std::memcpy(d.data(), r.data(), r.size());
    out.push_back(std::move(d));
  }
  return out;
}

GroupResult::Stat stat(const qrn_sampblock &b, int32_t i) {
  return {b.mean_trt[i], b.mean_ctl[i], b.var_trt[i], b.var_ctl[i], b.min_trt[i],
          b.min_ctl[i],  b.max_trt[i],  b.max_ctl[i], b.sd[i]};
}

// The split files as matching left them: the matched balance reads them for the last time
// (nothing it does changes them).
std::vector<std::vector<double>> matched_trt, matched_cntl;
// Tells capture that the two copies belong to the current group.
bool matched_kept = false;

// Copies the split files and then runs the real phase. It calls through qrn_phases_real because
// qrn_phases points at the table holding this very function, and a call through it would not end.
int32_t keep_split_then_balance(qrn_state *s) {
  matched_trt = records(s, qrn_uf_treat, s->group.ntrtrec, s->work.trtview.length);
  matched_cntl = records(s, qrn_uf_cntl, s->group.nctlrec, s->work.cntlview.length);
  matched_kept = true;
  return qrn_phases_real.matched_balance(s);
}

void capture(qrn_state *s) {
  GroupResult r;
  r.vout = records(s, qrn_uf_vout, s->group.nused, s->work.voutview.length);
  // Uses the copies if a matched balance ran; otherwise the split files are read here.
  r.trt = matched_kept ? matched_trt : records(s, qrn_uf_treat, s->group.ntrtrec, s->work.trtview.length);
  r.cntl = matched_kept ? matched_cntl : records(s, qrn_uf_cntl, s->group.nctlrec, s->work.cntlview.length);
  // Cleared so that a later group without a matched balance does not receive this group's records.
  matched_kept = false;
  r.scores = s->group.scores;
  if (s->group.scores.ps_est != nullptr)
    r.est.assign(s->group.scores.ps_est, s->group.scores.ps_est + s->group.designwidth);
  const qrn_sampstats &ss = s->statvec.samp;
  r.all = ss.sample[0];
  r.region = ss.sample[1];
  r.weighted = ss.sample[3];
  const int32_t ps = qrn_vec_ps_slot(&s->statvec);
  r.st_all = stat(ss.sample[0], ps);
  r.st_region = stat(ss.sample[1], ps);
  r.st_weighted = stat(ss.sample[3], ps);
  std::memcpy(r.psr_all, ss.psr_all, sizeof r.psr_all);
  std::memcpy(r.psr_region, ss.psr_region, sizeof r.psr_region);
  r.status = s->run.status;
  r.strata = s->group.strata;
  r.strataformed = s->group.strataformed;
  // Copies strata + 1 values, indexes 0 to strata: five strata give six values. Without strata the
  // loop does not start, and the arrays are not touched.
  for (int32_t k = 0; k < qrn_strn_count && s->group.strata != 0; ++k)
    r.strn.emplace_back(s->stratify.strata_n[k], s->stratify.strata_n[k] + s->group.strata + 1);
  for (int32_t k = 0; k < 3 && s->group.strata != 0; ++k)
    r.strps.emplace_back(s->stratify.strata_f64[k], s->stratify.strata_f64[k] + s->group.strata + 1);
  const qrn_toplist &t = s->weights.toplist;
  for (int32_t i = 0; i < t.top_n; ++i) {
    r.top_trt.emplace_back(t.top_val_trt[i], t.top_obs_trt[i]);
    r.top_ctl.emplace_back(t.top_val_ctl[i], t.top_obs_ctl[i]);
  }
  current_results->push_back(std::move(r));
}

// Splits at commas without regard to quotes. "a,,b" gives three items with an empty one in the
// middle, while the comma ending "a," adds no empty item.
std::vector<std::string> split(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

std::string fixture(const std::string &name) { return zuv::test::source_path("tests/fixtures/scores/" + name); }

}  // namespace

// Replaces chosen phases, runs the statements and collects the results. The table and the pointers
// are shared by the whole process, so they are put back before returning, and two runs may not
// overlap.
ModelRun run_model(AnalysisHost &host, const std::string &statements, const std::vector<Group> &groups) {
  ModelRun run;
  current_groups = &groups;
  current_results = &run.groups;
  next_group = 0;
  // A copy, so the real table stays as it is and the phases not replaced below run as usual.
  qrn_phasetab table = qrn_phases_real;
  table.levelize = lay_out;
  table.split_groups = [](qrn_state *s) {  // written for these tests whether or not a phase reads them
    return qrn_split_records(&s->model, &s->statvec, &s->streams, &s->work, &s->group);
  };
  table.matched_balance = keep_split_then_balance;
  table.std_diffs = capture;
  qrn_phases = &table;
  zuv::Step &step = host.run([] { qrn_main(); }, statements);
  // The table is a local variable; leaving qrn_phases on it would give the next run a dangling
  // pointer.
  qrn_phases = &qrn_phases_real;
  current_groups = nullptr;
  current_results = nullptr;
  run.status = step.status();
  run.messages = message_list(step);
  for (const zuv::MessageRecord &m : step.messages()) {
    // Texts of messages outside the catalog are dropped, so an index into texts counts catalog
    // messages alone.
    if (m.catalog) run.texts.push_back(m.text);
  }
  run.output = std::make_shared<const nlohmann::json>(zuv::export_output_tree(step));
  return run;
}

std::string lalonde_program(const std::string &statements) {
  return "proc quarnel data=study.lalonde; class treat race; "
         "psmodel treat(treated='1') = age educ race married nodegree re74 re75; " +
         statements;
}

ModelRun run_lalonde(AnalysisHost &host, const std::string &statements) {
  return run_model(host, lalonde_program(statements), {lalonde_units()});
}

ModelRun run_lalonde(const std::string &statements) {
  AnalysisHost host;
  return run_lalonde(host, statements);
}

// Builds the design rows the score model would get. Race takes two effect-coded columns: black is
// (1, 0), hispan (0, 1) and white (-1, -1). As an exact-match value it is coded 1, 2 and 3 in the
// same order.
Group lalonde_units() {
  std::ifstream in(zuv::test::source_path("examples/data/lalonde.csv"));
  std::string line;
  std::getline(in, line);
  Group g;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line);
    const std::string &race = f[4];
    const double black = race == "black" ? 1 : race == "white" ? -1 : 0;
    const double hispan = race == "hispan" ? 1 : race == "white" ? -1 : 0;
    Unit u;
    u.treat = std::stod(f[1]);
    u.exact = {race == "black" ? 1.0 : race == "hispan" ? 2.0 : 3.0};
    u.x = {1,
           std::stod(f[2]),
           std::stod(f[3]),
           black,
           hispan,
           std::stod(f[5]),
           std::stod(f[6]),
           std::stod(f[7]),
           std::stod(f[8])};
    g.push_back(u);
  }
  // Levelization divides every numeric value by a quarter of its range.
  for (size_t j : {1, 2, 5, 6, 7, 8}) {
    // The range is found over all units before any value is divided. A column from 10 to 50 is
    // divided by 10, so each scaled column spans 4. The column must vary, or the divisor is 0. The
    // intercept and the race columns are left out.
    double lo = g[0].x[j], hi = lo;
    for (const Unit &u : g) lo = std::min(lo, u.x[j]), hi = std::max(hi, u.x[j]);
    for (Unit &u : g) u.x[j] /= 0.25 * (hi - lo);
  }
  return g;
}

// The file is read once, on the first call. An unknown name fails the test and gives 0.
double summary(const std::string &name) {
  static const std::map<std::string, double> values = [] {
    std::map<std::string, double> m;
    std::ifstream in(fixture("lalonde_summary.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const auto f = split(line);
      m[f[0]] = std::stod(f[1]);
    }
    return m;
  }();
  auto it = values.find(name);
  if (it == values.end()) ADD_FAILURE() << name << " is not in the summary";
  return it != values.end() ? it->second : 0.0;
}

// Skips the header and the first two columns, and keeps the file's order of rows.
std::vector<ReferenceScore> reference_scores() {
  std::ifstream in(fixture("lalonde_scores.csv"));
  std::string line;
  std::getline(in, line);
  std::vector<ReferenceScore> out;
  while (std::getline(in, line)) {
    const auto f = split(line);
    out.push_back({std::stod(f[2]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
  }
  return out;
}

// Reads whole numbers separated by white space up to the end or the first item that is not a
// number.
std::vector<int32_t> reference_psorder() {
  std::ifstream in(fixture("lalonde_psorder.txt"));
  std::vector<int32_t> out;
  for (int32_t v; in >> v;) out.push_back(v);
  return out;
}

// Gives -1 without failing the test when the label is missing, so a caller can ask whether a fact
// is listed; listed_fact in the optimal matching tests turns that into a failure.
double match_fact(const ModelRun &run, const std::string &label) {
  for (const auto &node : *run.output) {
    if (node.value("name", "") != "MatchInfo") continue;
    for (const auto &row : node["rows"]) {
      if (row["label"] == label) return row["value"].get<double>();
    }
  }
  return -1;
}

}  // namespace analysis_test
