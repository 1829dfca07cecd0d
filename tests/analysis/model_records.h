// Whole steps whose model records are laid out by the test: in place of levelization a probe
// writes one QRNLREG record per unit of the current BY group, and the real fit, scoring,
// region, sorts and split run on them; a probe in the standardized-difference slot keeps
// what the later phases and the writers read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "analysis/phases.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis_test {

struct Unit {
  double treat = 0;       // 1 treated, 0 control
  std::vector<double> x;  // the design row, the intercept first
  double freq = 1, weight = 1;
  double psvalue = 0;           // the PS= or LPS= value with PSDATA
  std::vector<double> exact{};  // the EXACT= values, as levelization codes them
};
using Group = std::vector<Unit>;

// One group as the later phases saw it.
struct GroupResult {
  std::vector<std::vector<double>> vout;  // QRNVOUT records, as doubles
  std::vector<std::vector<double>> trt, cntl;
  qrn_groupscores scores{};
  std::vector<double> est;                    // the first D estimates
  qrn_sampblock all{}, region{}, weighted{};  // the blocks' totals
  // Element PS of the blocks' arrays: mean, variance, minimum, maximum per group.
  struct Stat {
    double mean_trt, mean_ctl, var_trt, var_ctl, min_trt, min_ctl, max_trt, max_ctl, sd;
  };
  Stat st_all{}, st_region{}, st_weighted{};
  double psr_all[4]{}, psr_region[4]{};
  int32_t status = 0;  // the procedure status after the phases
  // The strata: their number (0 when none), whether they were formed, per stratum 0 … S the
  // counts by qrn_strn and the boundaries and score ranges by qrn_strps.
  int32_t strata = 0, strataformed = 0;
  std::vector<std::vector<int64_t>> strn;
  std::vector<std::vector<double>> strps;
  // The largest-weight lists: value and observation number of each entry, treated then control.
  std::vector<std::pair<double, double>> top_trt, top_ctl;
};

struct ModelRun {
  std::vector<GroupResult> groups;  // the groups that reached the tables
  int32_t status = -1;
  std::string messages;
  std::vector<std::string> texts;                // the messages' texts, in the same order
  std::shared_ptr<const nlohmann::json> output;  // the step's output tree (a test that reads it includes json.hpp)
};

// Runs statements over data (a WORK or STUDY data set already present) with the model
// records of groups, one per BY group read.
ModelRun run_model(AnalysisHost &host, const std::string &statements, const std::vector<Group> &groups);

// The value of the MatchInfo row of that label, or -1 when the run has none.
double match_fact(const ModelRun &run, const std::string &label);

// The LaLonde units: treat on age, educ, race (sum coding, reference last), married,
// nodegree, re74, re75, the numeric values scaled as levelization scales them.
Group lalonde_units();

// The LaLonde model of the matching tests (treat on age, educ, race, married, nodegree, re74,
// re75, race a CLASS effect) followed by statements such as a MATCH statement; run_model of it
// over lalonde_units(), on the host given (its switches and options set) or on a new one.
std::string lalonde_program(const std::string &statements);
ModelRun run_lalonde(AnalysisHost &host, const std::string &statements);
ModelRun run_lalonde(const std::string &statements);

// A value of the reference files in tests/fixtures/scores.
double summary(const std::string &name);
struct ReferenceScore {
  double ps, lps, ate, atestab, att;
};
std::vector<ReferenceScore> reference_scores();
std::vector<int32_t> reference_psorder();

}  // namespace analysis_test
