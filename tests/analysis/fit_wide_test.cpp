// Wide models: a CLASS covariate of many levels, whose design rows QRNLREG holds in compact
// form and whose passes add only the products of non-zero entries. The fit of 1,000 levels
// against R's glm (tests/fixtures/analysis/wide_glm.R, which makes the same data); compact and
// dense rows giving the same bits; the note on a wide design and the warning on an identifier;
// a stop asked for while a wide model is fitted.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/lregview.h"
#include "analysis/phases.h"
#include "frame/procedure.h"
#include "state/workrec.h"
#include "tests/analysis/analysis_fixture.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"

namespace fit_wide_test {

namespace {

// The data of wide_glm.R: h cycles through the levels, the first row of each level is treated
// and the second a control; every value comes from integers, so both sides read the same texts.
std::string wide_csv(int rows, int levels) {
  int64_t s = 12345;
  auto next = [&s] { return s = 48271 * s % 2147483647; };
  std::string csv = "t,x1,x2,x3,h\n";
  char text[64];
  for (int i = 0; i < rows; ++i) {
    const int h = i % levels;
    int64_t k[3];
    std::string line;
    for (int64_t &v : k) v = next() % 20001 - 10000;
    const int64_t u = next() % 1000;
    const int64_t p = 300 + 40 * (h % 11) + (k[0] > 0 ? 100 : 0);
    const int t = i < levels ? 1 : i < 2 * levels ? 0 : (u < p ? 1 : 0);
    line = std::to_string(t);
    for (int64_t v : k) {
      std::snprintf(text, sizeof text, ",%s%lld.%04lld", v < 0 ? "-" : "",
                    static_cast<long long>(std::llabs(v) / 10000), static_cast<long long>(std::llabs(v) % 10000));
      line += text;
    }
    csv += line + ",h" + std::to_string(h + 1) + "\n";
  }
  return csv;
}

struct Fitted {
  std::vector<double> treat, lps;
  int32_t width = 0, runs = -1, failed = -1, passes = 0;
  std::vector<int32_t> dropped;  // the design columns dropped as dependent
  std::string messages;
  std::string log;
};

Fitted fit(const std::string &csv, const std::string &model, int32_t form = 0) {
  analysis_test::AnalysisHost host;
  host.write("wide", csv);
  Fitted r;
  analysis_test::PhaseProbe probe(analysis_test::Phase::compute_scores, [&r](qrn_state *s) {
    const int32_t rc = qrn_phases_real.compute_scores(s);
    for (const auto &rec : analysis_test::read_records(s, qrn_uf_vout, s->group.nused, s->work.voutview.length)) {
      r.treat.push_back(analysis_test::slot(rec, 8 * qrn_vout_treat));
      r.lps.push_back(analysis_test::slot(rec, 8 * qrn_vout_lps));
    }
    r.width = s->group.designwidth;
    r.runs = s->group.designruns;
    r.failed = s->group.scores.fit_failed;
    r.passes = s->group.scores.fit_passes;
    for (int32_t j = 0; j < s->group.designwidth; ++j) {
      if (s->group.scores.col_dropped[j]) r.dropped.push_back(j);
    }
    return rc;
  });
  qrn_lreg_forced_form = form;
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=work.wide region=allobs; " + model);
  qrn_lreg_forced_form = 0;
  r.messages = analysis_test::message_list(step);
  for (const zuv::MessageRecord &m : step.messages()) r.log += m.text + "\n";
  return r;
}

double negative_loglik(const Fitted &f) {
  double sum = 0.0;
  for (size_t i = 0; i < f.lps.size(); ++i) {
    sum += f.treat[i] > 0.5 ? std::log1p(std::exp(-f.lps[i])) : std::log1p(std::exp(f.lps[i]));
  }
  return sum;
}

// The fixture's "name value" lines.
std::map<std::string, double> reference() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/analysis/wide_glm.txt"));
  std::map<std::string, double> out;
  std::string name;
  double value;
  while (in >> name >> value) out[name] = value;
  return out;
}

TEST(FitWide, AThousandLevelsGiveGlmsLikelihoodWithTheNoteOnTheWideDesign) {
  const std::map<std::string, double> ref = reference();
  ASSERT_EQ(1u, ref.count("loglik"));
  const Fitted f = fit(wide_csv(20000, 1000), "class t h; psmodel t(treated='1') = x1 x2 x3 h;");
  EXPECT_EQ("290", f.messages);  // the wide design's note, and nothing else
  EXPECT_NE(std::string::npos, f.log.find("1003 design columns")) << f.log;
  EXPECT_EQ(1003, f.width);
  EXPECT_EQ(5, f.runs);  // the intercept, three covariates and one run for h
  EXPECT_EQ(0, f.failed);
  ASSERT_EQ(20000u, f.lps.size());
  double treated = 0;
  for (double t : f.treat) treated += t;
  EXPECT_EQ(ref.at("treated"), treated);
  const double best = -ref.at("loglik"), ours = negative_loglik(f);
  EXPECT_NEAR(best, ours, 1e-11 * best);
}

TEST(FitWide, CompactRowsGiveTheDenseRowsBits) {
  const struct Case {
    int rows, levels;
    const char *model;
  } cases[] = {
      {2000, 100, "class t h; psmodel t(treated='1') = x1 x2 x3 h;"},
      {600, 7, "class t h; psmodel t(treated='1') = x1 h x1*h x2;"},  // x1*h is a run too
      {600, 30, "class t h; psmodel t(treated='1') = h x3;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    const std::string csv = wide_csv(c.rows, c.levels);
    const Fitted dense = fit(csv, c.model, -1), compact = fit(csv, c.model, 1);
    EXPECT_EQ(0, dense.runs);
    EXPECT_GT(compact.runs, 0);
    EXPECT_EQ(dense.messages, compact.messages);
    EXPECT_EQ(dense.passes, compact.passes);
    ASSERT_EQ(static_cast<size_t>(c.rows), compact.lps.size());
    ASSERT_EQ(dense.lps.size(), compact.lps.size());
    for (size_t i = 0; i < dense.lps.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint64_t>(dense.lps[i]), std::bit_cast<uint64_t>(compact.lps[i])) << "row " << i + 1;
    }
  }
}

// x4 repeats x2. Below 1,000 columns the host's sweep finds it, from 1,000 on the blocked
// factorisation that judges the sweep's pivots: both drop it alone.
TEST(FitWide, ADependentColumnIsDroppedAloneBelowAndAboveAThousandColumns) {
  for (int levels : {100, 1000}) {
    SCOPED_TRACE(levels);
    std::string csv;
    std::string line;
    std::istringstream in(wide_csv(4000, levels));
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
      csv += line.substr(0, line.rfind(',')) + "," + (f[0] == "t" ? "x4" : f[2]) + "," + f[4] + "\n";
    }
    const Fitted f = fit(csv, "class t h; psmodel t(treated='1') = x1 x2 x3 x4 h;");
    EXPECT_EQ(levels == 1000 ? "290 233" : "233", f.messages);
    EXPECT_EQ(std::vector<int32_t>{4}, f.dropped);
    EXPECT_EQ(0, f.failed);
    EXPECT_EQ(4000u, f.lps.size());
  }
}

TEST(FitWide, AnIdentifierInClassIsNamedInAWarning) {
  std::string csv = "t,x1,x2,x3,id\n";
  for (int i = 0; i < 30; ++i) {
    csv += std::to_string(i % 2) + "," + std::to_string((i * 7) % 11) + ",0,0,u" + std::to_string(i) + "\n";
  }
  const Fitted f = fit(csv, "class t id; psmodel t(treated='1') = x1 id;");
  ASSERT_EQ(0u, f.messages.rfind("291", 0)) << f.messages;  // first, before what the fit says
  EXPECT_NE(std::string::npos, f.log.find("CLASS covariate id has as many levels")) << f.log;
  // A CLASS covariate with fewer levels than observations is none.
  const Fitted g = fit(wide_csv(60, 20), "class t h; psmodel t(treated='1') = x1 h;");
  EXPECT_EQ(std::string::npos, g.messages.find("291")) << g.messages;
}

// The host's stop point, counted: at the call numbered g_stop_at a stop is asked for, as a
// signal would ask it, and every call acts as the host's own.
int g_stop_points = 0, g_stop_at = 0;
void counted_stop_point() {
  if (++g_stop_points == g_stop_at) zuv::request_stop(SIGTERM);
  zuv::stop_if_asked();
}

// A wide model's factorisations (the dependent columns, each Newton step, the final Hessian)
// stop between their blocks of rows when asked: the step ends there, before any score.
TEST(FitWide, AStopDuringTheFactorisationsOfAWideFitEndsTheStepThere) {
  const std::string csv = wide_csv(4000, 1000);
  for (const int stop_at : {0, 40}) {
    SCOPED_TRACE(stop_at);
    analysis_test::AnalysisHost host;
    host.host().services().install<qvservice::qvstoppoint>(counted_stop_point);
    host.write("wide", csv);
    bool scored = false;
    analysis_test::PhaseProbe probe(analysis_test::Phase::compute_scores, [&scored](qrn_state *s) {
      scored = true;
      return qrn_phases_real.compute_scores(s);
    });
    g_stop_points = 0;
    g_stop_at = stop_at;
    zuv::Step &step = host.run([] { qrn_main(); },
                               "proc quarnel data=work.wide region=allobs; class t h; "
                               "psmodel t(treated='1') = x1 x2 x3 h;");
    zuv::clear_stop_for_tests();
    if (stop_at == 0) {
      EXPECT_GT(g_stop_points, 3 * 31);  // 1003 columns: 31 stops in each of at least three factorisations
      EXPECT_TRUE(scored);
      EXPECT_FALSE(step.failed()) << host.messages();
      continue;
    }
    EXPECT_EQ(stop_at, g_stop_points);  // the first stop point after the request ended the step
    EXPECT_FALSE(scored);
    EXPECT_EQ(std::optional<int32_t>(9000), step.failure());
    EXPECT_NE(std::string::npos, host.messages().find("ERROR: The run was interrupted by SIGTERM")) << host.messages();
  }
}

// A dense model's passes shared by a team read no work file, so they meet a stop between
// passes: the step ends at the first pass after the request, before any score.
TEST(FitWide, AStopDuringTheTeamsPassesOfAFitEndsTheStepThere) {
  std::string csv = "t,x1,x2,x3\n";
  for (int i = 0; i < 20000; ++i) {
    const double x1 = (i % 97) / 48.0 - 1, x2 = (i % 89) / 44.0 - 1, x3 = (i % 83) / 41.0 - 1;
    csv += std::to_string((i * 7919) % 100 < 40 + 20 * x1 ? 1 : 0) + "," + std::to_string(x1) + "," +
           std::to_string(x2) + "," + std::to_string(x3) + "\n";
  }
  for (const int stop_at : {0, 2}) {
    SCOPED_TRACE(stop_at);
    analysis_test::AnalysisHost host;
    std::string why;
    ASSERT_TRUE(host.session().set_option("CPUCOUNT", "2", &why)) << why;
    ASSERT_TRUE(host.session().set_option("THREADS", "", &why)) << why;
    host.host().services().install<qvservice::qvstoppoint>(counted_stop_point);
    host.write("dense", csv);
    bool scored = false;
    analysis_test::PhaseProbe probe(analysis_test::Phase::compute_scores, [&scored](qrn_state *s) {
      scored = true;
      return qrn_phases_real.compute_scores(s);
    });
    g_stop_points = 0;
    g_stop_at = stop_at;
    zuv::Step &step =
        host.run([] { qrn_main(); }, "proc quarnel data=work.dense; class t; psmodel t(treated='1') = x1 x2 x3;");
    zuv::clear_stop_for_tests();
    if (stop_at == 0) {
      EXPECT_GT(g_stop_points, 3);  // a pass at the start and at least one a Newton step
      EXPECT_TRUE(scored);
      EXPECT_FALSE(step.failed()) << host.messages();
      continue;
    }
    EXPECT_EQ(stop_at, g_stop_points);
    EXPECT_FALSE(scored);
    EXPECT_EQ(std::optional<int32_t>(9000), step.failure());
  }
}

}  // namespace

}  // namespace fit_wide_test
