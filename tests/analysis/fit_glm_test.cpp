// The fit through the real levelization against R's glm converged to full precision: the
// LaLonde model and one with crossed and nested effects. The optimiser stops once a Newton step
// would lower the objective by less than 1.1e-12 of its value, which bounds the gap to the
// maximum of the log-likelihood; the scores then differ from the exact optimum by what that
// gap allows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/phases.h"
#include "frame/procedure.h"
#include "state/workrec.h"
#include "tests/analysis/analysis_fixture.h"

namespace fit_glm_test {

namespace {

struct Score {
  double treat, ps, lps;
};

// Columns obs, treat, ps, lps first, as both reference files have them.
std::vector<Score> reference(const std::string &path) {
  std::ifstream in(zuv::test::source_path(path));
  std::string line;
  std::getline(in, line);
  std::vector<Score> out;
  while (std::getline(in, line)) {
    std::vector<double> v;
    std::stringstream fields(line);
    for (std::string f; v.size() < 4 && std::getline(fields, f, ',');) v.push_back(std::stod(f));
    out.push_back({v[1], v[2], v[3]});
  }
  return out;
}

double negative_loglik(const std::vector<Score> &scores) {
  double sum = 0.0;
  for (const Score &s : scores) sum += s.treat > 0.5 ? std::log1p(std::exp(-s.lps)) : std::log1p(std::exp(s.lps));
  return sum;
}

struct Fitted {
  std::vector<Score> scores;
  int32_t width = 0, dropped = -1, failed = -1;
  std::string messages;
};

Fitted fit(const std::string &model) {
  analysis_test::AnalysisHost host;
  Fitted r;
  analysis_test::PhaseProbe probe(analysis_test::Phase::compute_scores, [&r](qrn_state *s) {
    const int32_t rc = qrn_phases_real.compute_scores(s);
    for (const auto &rec : analysis_test::read_records(s, qrn_uf_vout, s->group.nused, s->work.voutview.length)) {
      r.scores.push_back({analysis_test::slot(rec, 8 * qrn_vout_treat), analysis_test::slot(rec, 8 * qrn_vout_ps),
                          analysis_test::slot(rec, 8 * qrn_vout_lps)});
    }
    r.width = s->group.designwidth;
    r.dropped = s->group.scores.n_dropped;
    r.failed = s->group.scores.fit_failed;
    return rc;
  });
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=study.lalonde region=allobs; " + model);
  r.messages = analysis_test::message_list(step);
  return r;
}

TEST(FitAgainstGlm, ScoresAndLikelihoodOfPlainAndCrossedNestedModels) {
  const struct Case {
    const char *model;
    const char *reference;
    int32_t width;
    double lps_tol, ps_tol;  // absolute, about twice the largest difference seen
  } cases[] = {
      {"class treat race; psmodel treat(treated='1') = age educ race married nodegree re74 re75;",
       "tests/fixtures/scores/lalonde_scores.csv", 9, 5e-7, 5e-8},
      {"class treat race married nodegree; psmodel treat(treated='1') = age educ race married race*married"
       " age*married nodegree(race) re74 re75(race);",
       "tests/fixtures/analysis/crossed_scores.csv", 16, 3e-5, 1e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    const Fitted f = fit(c.model);
    EXPECT_EQ("", f.messages);
    EXPECT_EQ(c.width, f.width);
    EXPECT_EQ(0, f.dropped);
    EXPECT_EQ(0, f.failed);
    const std::vector<Score> ref = reference(c.reference);
    ASSERT_EQ(614u, ref.size());
    ASSERT_EQ(ref.size(), f.scores.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      EXPECT_EQ(ref[i].treat, f.scores[i].treat) << "obs " << i + 1;
      EXPECT_NEAR(ref[i].lps, f.scores[i].lps, c.lps_tol) << "obs " << i + 1;
      EXPECT_NEAR(ref[i].ps, f.scores[i].ps, c.ps_tol) << "obs " << i + 1;
    }
    // The search refuses a step once 5% of the Newton decrement -g'p is below 1.1e-13 of the
    // objective; near the maximum the gap is half that decrement, below 1.1e-12 of it.
    const double best = negative_loglik(ref), ours = negative_loglik(f.scores);
    EXPECT_GE(ours - best, -1e-13 * best);
    EXPECT_LE(ours - best, 1.2e-12 * best);
  }
}

}  // namespace

}  // namespace fit_glm_test
