// Statistics within the five LaLonde strata and their stratum-weighted combination against an
// independent computation, under both stratum weights and the own-SD convention; small
// groups for a stratum with one treated unit and for equal values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "analysis/phases.h"
#include "analysis/stddiff.h"
#include "frame/procedure.h"
#include "host/missing.h"
#include "tests/analysis/model_records.h"
#include "tests/analysis/scored_lalonde.h"
#include "tests/support/test_host.h"

namespace stratastats_test {

namespace {

using analysis_test::AnalysisHost;

// The order must match the var= list in run(), because a name is paired with its variable by
// display position alone.
const char *const kNames[] = {"age", "educ", "married", "nodegree", "re74", "re75"};
constexpr int kColumns = 10;  // n_ctl … weight; empty cells are missing
using Row = std::array<double, kColumns>;
using Rows = std::map<std::string, Row>;  // by "case,var,stratum"; stratum 0 the combination

// Builds the expected rows from the CSV: the header line is dropped, the first three cells form
// the key and the next ten fill the row in column order.
Rows reference() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/balance/lalonde_strata.csv"));
  std::string line;
  std::getline(in, line);
  Rows out;
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string c, v, s, cell;
    std::getline(f, c, ','), std::getline(f, v, ','), std::getline(f, s, ',');
    Row r;
    for (double &x : r) {
      std::getline(f, cell, ',');
      // An empty cell stands for a missing value and has to be caught first, since std::stod
      // throws on an empty string. A line ending in a comma works too: getline clears the cell
      // before it reaches the end.
      x = cell.empty() ? standard_missing() : std::stod(cell);
    }
    out[c + "," + v + "," + s] = r;
  }
  return out;
}

// The replaced phase receives only the state, so the closure that reads the results reaches it
// through this variable. Each runner sets it before its step, as the closures refer to locals of
// the current call.
std::function<void(qrn_state *)> probe;
// Stands in for the std_diffs phase: it does the real computation first, then lets the probe read
// the statistics while the step's state still exists.
void after_std_diffs(qrn_state *s) {
  qrn_std_diffs(&s->balance, &s->weights, &s->group, &s->statvec);
  probe(s);
}

// Runs the whole procedure on the LaLonde data and gathers the statistics under the same keys as
// reference(). With name "total", the second stratum of age is "total,age,2" and its combination
// "total,age,0".
Rows run(const std::string &name, const std::string &options, double *axis = nullptr) {
  Rows out;
  probe = [&](qrn_state *s) {
    const qrn_sampstats &ss = s->statvec.samp;
    if (axis != nullptr) *axis = ss.str_sdiff_axis;
    for (int32_t i = 0; i < s->balance.ncontdisp; ++i) {
      // The position i in the display order picks the name, while the statistics are stored under
      // the index j it maps to; mixing the two would label values with the wrong variable.
      const int32_t j = s->balance.contdispindex[i];
      for (int32_t t = 0; t < s->group.strata; ++t) {
        double **const *st = ss.str_stat;
        // The values must stand in the order of the CSV columns. Counts and weight belong to the
        // stratum alone, so they are indexed by t without the variable.
        out[name + "," + kNames[i] + "," + std::to_string(t + 1)] = {
            ss.str_total[qrn_strt_n_ctl][t], ss.str_total[qrn_strt_n_trt][t], st[qrn_strs_mean_ctl][j][t],
            st[qrn_strs_mean_trt][j][t],     st[qrn_strs_var_ctl][j][t],      st[qrn_strs_var_trt][j][t],
            st[qrn_strs_sd][j][t],           st[qrn_strs_mdiff][j][t],        st[qrn_strs_sdiff][j][t],
            ss.str_total[qrn_strt_weight][t]};
      }
      // This block holds the stratum-weighted combination. Counts and weight are filled with
      // missing values just to keep the columns aligned, and the comparison skips them.
      const qrn_sampblock &w = ss.sample[3];
      out[name + "," + kNames[i] + ",0"] = {standard_missing(), standard_missing(), w.mean_ctl[j], w.mean_trt[j],
                                            w.var_ctl[j],       w.var_trt[j],       w.sd[j],       w.mdiff[j],
                                            w.sdiff[j],         standard_missing()};
    }
  };
  // A copy of the real table with one entry replaced, so every other phase runs unchanged.
  qrn_phasetab table = qrn_phases_real;
  table.std_diffs = after_std_diffs;
  qrn_phases = &table;
  AnalysisHost host;
  host.write("lalonde", analysis_test::lalonde_with_scores());
  host.run([] { qrn_main(); }, std::string(analysis_test::kScoredLalonde) +
                                   "; class treat; psdata treatvar=treat(treated='1') ps=ps; strata nstrata=5;"
                                   " assess var=(age educ married nodegree re74 re75) / " +
                                   options + ";");
  // The table is a local, so the global pointer must be set back before it goes out of scope.
  qrn_phases = &qrn_phases_real;
  return out;
}

// A missing value matches only a missing value. Otherwise the tolerance is relative, with a small
// absolute part that keeps an expected 0 from demanding exact equality: for 1000 it is about 1e-6,
// for 0 it is 1e-12.
bool close(double expected, double actual) {
  if (is_missing(expected)) return is_missing(actual);
  return std::fabs(actual - expected) <= 1e-9 * std::fabs(expected) + 1e-12;
}

TEST(StrataStats, LalondeFiveStrataUnderEveryWeightAndConvention) {
  const Rows expected = reference();
  // Three cases, six variables, and six rows for each variable: five strata and the combination.
  ASSERT_EQ(3u * 6 * 6, expected.size());
  const std::pair<const char *, const char *> cases[] = {
      {"total", "stratumweight=total"}, {"treated", "stratumweight=treated"}, {"ownsd", "stddev=pooled(allobs=no)"}};
  const char *const columns[] = {"n_ctl",   "n_trt", "mean_ctl", "mean_trt", "var_ctl",
                                 "var_trt", "sd",    "mdiff",    "sdiff",    "weight"};
  for (const auto &[name, options] : cases) {
    SCOPED_TRACE(name);
    const Rows got = run(name, options);
    ASSERT_EQ(6u * 6, got.size());
    for (const auto &[key, row] : got) {
      // at() throws on an unknown key, so a row without a reference fails the test instead of
      // being passed over.
      const Row &e = expected.at(key);
      for (int c = 0; c < kColumns; ++c) {
        // Skips n_ctl, n_trt and weight for the combination. Testing the comma before the 0 keeps
        // a stratum number such as 10 from being taken for stratum 0.
        if (key.back() == '0' && key[key.size() - 2] == ',' && (c < 2 || c == 9)) continue;
        EXPECT_TRUE(close(e[c], row[c])) << key << " " << columns[c] << ": " << row[c] << " vs " << e[c];
      }
    }
  }
}

// A step on a small data set with a probe after the standardized differences.
void run_small(const std::string &csv, const std::string &statements, std::function<void(qrn_state *)> look) {
  probe = std::move(look);
  qrn_phasetab table = qrn_phases_real;
  table.std_diffs = after_std_diffs;
  qrn_phases = &table;
  AnalysisHost host;
  host.write("d", csv);
  host.run([] { qrn_main(); },
           "proc quarnel data=work.d region=allobs; class treat;"
           " psdata treatvar=treat(treated='1') ps=p; " +
               statements);
  qrn_phases = &qrn_phases_real;
}

// The treated counts 10, 20 and 30 out of 60 give 1/6, 1/3 and 1/2. Weighting by total counts
// would give 40/120 for each stratum, so the two choices cannot be confused here.
TEST(StrataStats, TreatedStratumWeightsFollowTheTreatedCounts) {
  // Three strata of 40 units by total count, holding 10, 20 and 30 treated units.
  std::string csv = "treat,p,x\n";
  // Runs on across the three groups, so p rises steadily from 0.1 to 0.695 and each cut after 40
  // units falls exactly between two groups.
  int unit = 0;
  for (int treated : {10, 20, 30}) {
    for (int k = 0; k < 40; ++k, ++unit)
      csv += std::string(k < treated ? "1" : "0") + "," + std::to_string(0.1 + unit / 200.0) + "," +
             std::to_string(unit % 7) + "\n";
  }
  std::vector<double> weights;
  run_small(csv, "strata nstrata=3 key=total stratumweight=treated; assess var=(x);", [&](qrn_state *s) {
    for (int32_t t = 0; t < s->group.strata; ++t) weights.push_back(s->statvec.samp.str_total[qrn_strt_weight][t]);
  });
  ASSERT_EQ(3u, weights.size());
  EXPECT_NEAR(1.0 / 6, weights[0], 1e-15);
  EXPECT_NEAR(1.0 / 3, weights[1], 1e-15);
  EXPECT_NEAR(1.0 / 2, weights[2], 1e-15);
}

// In the first stratum the controls 1, 2, 3 have variance 1 and the single treated value 5 is its
// own mean. In the second the treated values 4, 6, 8 have mean 6 and variance (4 + 0 + 4) / 2 = 4.
TEST(StrataStats, OneTreatedUnitGivesAMeanButNoVariance) {
  // Two strata of four units: the first holds one treated unit, the second's controls agree.
  const std::string csv = "treat,p,x\n1,0.10,5\n0,0.11,1\n0,0.12,2\n0,0.13,3\n1,0.20,4\n0,0.21,9\n1,0.22,6\n1,0.23,8\n";
  for (const char *sd : {"pooled", "treated"}) {
    SCOPED_TRACE(sd);
    std::vector<double> mean_trt, var_trt, var_ctl, sds;
    run_small(csv, std::string("strata nstrata=2 key=total; assess var=(x) / stddev=") + sd + ";", [&](qrn_state *s) {
      const int32_t j = s->balance.contdispindex[0];
      for (int32_t t = 0; t < s->group.strata; ++t) {
        mean_trt.push_back(s->statvec.samp.str_stat[qrn_strs_mean_trt][j][t]);
        var_trt.push_back(s->statvec.samp.str_stat[qrn_strs_var_trt][j][t]);
        var_ctl.push_back(s->statvec.samp.str_stat[qrn_strs_var_ctl][j][t]);
        sds.push_back(s->statvec.samp.str_stat[qrn_strs_sd][j][t]);
      }
    });
    ASSERT_EQ(2u, mean_trt.size());
    EXPECT_EQ(5.0, mean_trt[0]);
    EXPECT_TRUE(is_missing(var_trt[0]));
    EXPECT_TRUE(is_missing(sds[0]));  // no treated variance, under either convention
    EXPECT_DOUBLE_EQ(1.0, var_ctl[0]);
    EXPECT_TRUE(is_missing(var_ctl[1]));  // one control in the second stratum
    EXPECT_NEAR(6.0, mean_trt[1], 1e-12);
    EXPECT_NEAR(4.0, var_trt[1], 1e-12);
    // The treated convention needs only the treated variance, so the SD is the root of 4. The
    // pooled one also needs the control variance, which is missing with a single control.
    if (std::string(sd) == "treated")
      EXPECT_NEAR(2.0, sds[1], 1e-12);
    else
      EXPECT_TRUE(is_missing(sds[1]));
  }
}

}  // namespace

}  // namespace stratastats_test
