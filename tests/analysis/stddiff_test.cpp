// Mean and standardized differences of the LaLonde covariates in the All, Region and Weighted
// samples against an independent computation, under each weight kind and SD convention; the
// axis limit of the std-diff plot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/phases.h"
#include "analysis/stddiff.h"
#include "frame/procedure.h"
#include "host/missing.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/scored_lalonde.h"
#include "tests/support/test_host.h"

namespace stddiff_test {

namespace {

using analysis_test::AnalysisHost;

// capture names the i-th displayed covariate by this list, so it must keep the order of the ASSESS
// variables in run.
const char *const kNames[] = {"age", "educ", "married", "nodegree", "re74", "re75"};
// Indexed by the program's sample number. Nothing is matched in these runs, so entry 2 is passed
// over.
const char *const kSamples[] = {"all", "region", "matched", "weighted"};

struct Diff {
  double mdiff, sdiff, varratio;
};
using Diffs = std::map<std::string, Diff>;  // by "case,var,sample"

// The first three fields make the key, as in "att,re74,all". A file that does not open gives an
// empty map, which the test's size check reports.
Diffs reference() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/balance/lalonde_stddiff.csv"));
  std::string line;
  std::getline(in, line);
  Diffs out;
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string c, v, s, m, d, r;
    std::getline(f, c, ','), std::getline(f, v, ','), std::getline(f, s, ',');
    std::getline(f, m, ','), std::getline(f, d, ','), std::getline(f, r, ',');
    out[c + "," + v + "," + s] = {std::stod(m), std::stod(d), std::stod(r)};
  }
  return out;
}

// capture receives only the program's state, so it finds its destination and the case name through
// these globals, which run sets before the procedure starts.
Diffs *captured = nullptr;
std::string current_case;
double captured_axis = 0;

// Stands in for the phase: it does the real computation first and then copies the results out
// while the state still exists.
void capture(qrn_state *s) {
  qrn_std_diffs(&s->balance, &s->weights, &s->group, &s->statvec);
  captured_axis = s->statvec.samp.sdiff_axis;
  for (int32_t i = 0; i < s->balance.ncontdisp; ++i) {
    // i counts the displayed covariates, while j is the covariate's place in the sample's arrays.
    const int32_t j = s->balance.contdispindex[i];
    for (int32_t k : {0, 1, 3}) {
      const qrn_sampblock &b = s->statvec.samp.sample[k];
      (*captured)[current_case + "," + kNames[i] + "," + kSamples[k]] = {b.mdiff[j], b.sdiff[j],
                                                                         b.var_trt[j] / b.var_ctl[j]};
    }
  }
}

// Runs the whole procedure with one phase replaced in a copy of the table. The table and the
// result are locals, so both global pointers are reset before returning.
Diffs run(const std::string &name, const std::string &options) {
  Diffs out;
  captured = &out;
  current_case = name;
  qrn_phasetab table = qrn_phases_real;
  table.std_diffs = capture;
  qrn_phases = &table;
  AnalysisHost host;
  host.write("lalonde", analysis_test::lalonde_with_scores());
  // The constant stops inside the PROC statement, so the added text starts with the semicolon that
  // ends it.
  host.run([] { qrn_main(); }, std::string(analysis_test::kScoredLalonde) +
                                   "; class treat;"
                                   " psdata treatvar=treat(treated='1') ps=ps;"
                                   " assess var=(age educ married nodegree re74 re75) / " +
                                   options + ";");
  qrn_phases = &qrn_phases_real;
  captured = nullptr;
  return out;
}

void expect_rel(double expected, double actual, const std::string &what) {
  EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::fabs(expected)) << what << ": " << actual << " vs " << expected;
}

TEST(StdDiff, LalondeSamplesUnderEveryWeightAndConvention) {
  const Diffs expected = reference();
  // Five cases, six covariates and three samples: 90 rows.
  ASSERT_EQ(5u * 6 * 3, expected.size());
  const std::pair<const char *, const char *> cases[] = {
      {"att", "weight=attwgt"},
      {"ate", "weight=atewgt"},
      {"stab", "weight=atewgt(stabilize=yes)"},
      {"treatedsd", "weight=attwgt stddev=treated"},
      {"ownsd", "weight=atewgt stddev=pooled(allobs=no)"},
  };
  for (const auto &[name, options] : cases) {
    SCOPED_TRACE(name);
    const Diffs got = run(name, options);
    ASSERT_EQ(6u * 3, got.size());
    for (const auto &[key, d] : got) {
      // at throws for a key the reference lacks, so a misnamed result cannot pass unnoticed.
      const Diff &e = expected.at(key);
      expect_rel(e.mdiff, d.mdiff, key + " mdiff");
      expect_rel(e.sdiff, d.sdiff, key + " sdiff");
      expect_rel(e.varratio, d.varratio, key + " variance ratio");
    }
  }
  // These two pin the reference file itself; no result of the program enters.
  EXPECT_NEAR(-0.59575159100495034, expected.at("att,re74,all").sdiff, 1e-15);
  EXPECT_NEAR(-0.44237556995164912, expected.at("att,re74,region").sdiff, 1e-15);
}

double small_axis = 0, small_mdiff = 0;
void capture_small(qrn_state *s) {
  qrn_std_diffs(&s->balance, &s->weights, &s->group, &s->statvec);
  small_axis = s->statvec.samp.sdiff_axis;
  small_mdiff = s->statvec.samp.sample[0].mdiff[s->balance.contdispindex[0]];
}

TEST(StdDiff, AxisLimitAndADifferenceLostInRounding) {
  // Treated x = 0, 2 and controls x = a, a + 2: pooled SD sqrt(2), difference -a.
  struct Case {
    double a, axis;
  };
  // The limit is the first multiple of 0.5 strictly above the size of the difference: 0.3 gives
  // 0.5, but 0.5 itself gives 1.0 and 1.0 gives 1.5.
  const Case cases[] = {
      {0.3 * std::sqrt(2.0), 0.5}, {0.5 * std::sqrt(2.0), 1.0}, {1.0 * std::sqrt(2.0), 1.5}, {2e-7, 0.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    char csv[256];
    // 17 significant digits bring a double back unchanged from text.
    std::snprintf(csv, sizeof csv, "treat,p,x\n1,0.4,0\n1,0.6,2\n0,0.3,%.17g\n0,0.5,%.17g\n", c.a, c.a + 2);
    qrn_phasetab table = qrn_phases_real;
    table.std_diffs = capture_small;
    qrn_phases = &table;
    AnalysisHost host;
    host.write("d", csv);
    // An impossible limit, so a value left by the previous case cannot pass if the capture never
    // runs.
    small_axis = -1;
    host.run([] { qrn_main(); },
             "proc quarnel data=work.d region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p;"
             " assess var=(x) / weight=none;");
    qrn_phases = &qrn_phases_real;
    EXPECT_EQ(c.axis, small_axis);
    // The tiny difference must come out as exactly 0, not merely small.
    if (c.a < 1e-6)
      EXPECT_EQ(0.0, small_mdiff);  // 2e-7 against an SD of 1.4
    else
      EXPECT_NEAR(-c.a, small_mdiff, 1e-12);
  }
}

}  // namespace

}  // namespace stddiff_test
