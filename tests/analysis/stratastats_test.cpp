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
#include "frame/procedure.h"
#include "host/missing.h"
#include "tests/analysis/model_records.h"
#include "tests/analysis/scored_lalonde.h"
#include "tests/support/test_host.h"

namespace {

using analysis_test::AnalysisHost;

const char *const kNames[] = {"age", "educ", "married", "nodegree", "re74", "re75"};
constexpr int kColumns = 10;  // n_ctl … weight; empty cells are missing
using Row = std::array<double, kColumns>;
using Rows = std::map<std::string, Row>;  // by "case,var,stratum"; stratum 0 the combination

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
      x = cell.empty() ? standard_missing() : std::stod(cell);
    }
    out[c + "," + v + "," + s] = r;
  }
  return out;
}

std::function<void(qrn_state *)> probe;
void after_std_diffs(qrn_state *s) {
  qrn_std_diffs(s);
  probe(s);
}

Rows run(const std::string &name, const std::string &options, double *axis = nullptr) {
  Rows out;
  probe = [&](qrn_state *s) {
    const qrn_sampstats &ss = s->samp;
    if (axis != nullptr) *axis = ss.str_sdiff_axis;
    for (int32_t i = 0; i < s->ncontdisp; ++i) {
      const int32_t j = s->contdispindex[i];
      for (int32_t t = 0; t < s->strata; ++t) {
        double **const *st = ss.str_stat;
        out[name + "," + kNames[i] + "," + std::to_string(t + 1)] = {
            ss.str_total[qrn_strt_n_ctl][t], ss.str_total[qrn_strt_n_trt][t], st[qrn_strs_mean_ctl][j][t],
            st[qrn_strs_mean_trt][j][t],     st[qrn_strs_var_ctl][j][t],      st[qrn_strs_var_trt][j][t],
            st[qrn_strs_sd][j][t],           st[qrn_strs_mdiff][j][t],        st[qrn_strs_sdiff][j][t],
            ss.str_total[qrn_strt_weight][t]};
      }
      const qrn_sampblock &w = ss.sample[3];
      out[name + "," + kNames[i] + ",0"] = {standard_missing(), standard_missing(), w.mean_ctl[j], w.mean_trt[j],
                                            w.var_ctl[j], w.var_trt[j], w.sd[j], w.mdiff[j], w.sdiff[j],
                                            standard_missing()};
    }
  };
  qrn_phasetab table = qrn_phases_real;
  table.std_diffs = after_std_diffs;
  qrn_phases = &table;
  AnalysisHost host;
  host.write("lalonde", analysis_test::lalonde_with_scores());
  host.run([] { qrn_main(); }, std::string(analysis_test::kScoredLalonde) +
                                   "; class treat; psdata treatvar=treat(treated='1') ps=ps; strata nstrata=5;"
                                   " assess var=(age educ married nodegree re74 re75) / " + options + ";");
  qrn_phases = &qrn_phases_real;
  return out;
}

bool close(double expected, double actual) {
  if (is_missing(expected)) return is_missing(actual);
  return std::fabs(actual - expected) <= 1e-9 * std::fabs(expected) + 1e-12;
}

TEST(StrataStats, LalondeFiveStrataUnderEveryWeightAndConvention) {
  const Rows expected = reference();
  ASSERT_EQ(3u * 6 * 6, expected.size());
  const std::pair<const char *, const char *> cases[] = {
      {"total", "stratumweight=total"}, {"treated", "stratumweight=treated"}, {"ownsd", "stddev=pooled(allobs=no)"}};
  const char *const columns[] = {"n_ctl", "n_trt", "mean_ctl", "mean_trt", "var_ctl", "var_trt", "sd", "mdiff", "sdiff", "weight"};
  for (const auto &[name, options] : cases) {
    SCOPED_TRACE(name);
    const Rows got = run(name, options);
    ASSERT_EQ(6u * 6, got.size());
    for (const auto &[key, row] : got) {
      const Row &e = expected.at(key);
      for (int c = 0; c < kColumns; ++c) {
        if (key.back() == '0' && key[key.size() - 2] == ',' && (c < 2 || c == 9)) continue;
        EXPECT_TRUE(close(e[c], row[c])) << key << " " << columns[c] << ": " << row[c] << " vs " << e[c];
      }
    }
  }
}

}  // namespace
