// Separation warned at any width: a CLASS level whose observations are all treated (or all
// controls) gets its warning and status 4 whatever the number of levels, with design rows held
// dense or compact, and the scores numerically 0 or 1 are counted as the records show them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/lregview.h"
#include "analysis/phases.h"
#include "frame/procedure.h"
#include "state/workrec.h"
#include "tests/analysis/analysis_fixture.h"

namespace fit_separation_test {

namespace {

// The levels hold treated and control observations alike (every third of a level's rows is
// treated, of two rows a level at least) and x overlaps, but for those named in `treated_only`,
// whose six rows are all treated, and in `control_only`, whose six rows are all controls.
std::string levels_csv(int levels, const std::vector<int> &treated_only, const std::vector<int> &control_only) {
  std::string csv = "t,x,grp\n";
  const int rows = std::max(300, 2 * levels);
  int64_t s = 777;
  auto next = [&s] { return s = 48271 * s % 2147483647; };
  auto row = [&](int t, int level) {
    csv += std::to_string(t) + "," + std::to_string(next() % 2001 - 1000) + ",L" + std::to_string(level) + "\n";
  };
  for (int level : treated_only) {
    for (int k = 0; k < 6; ++k) row(1, level);
  }
  for (int level : control_only) {
    for (int k = 0; k < 6; ++k) row(0, level);
  }
  std::vector<bool> special(static_cast<size_t>(levels), false);
  for (int level : treated_only) special[static_cast<size_t>(level)] = true;
  for (int level : control_only) special[static_cast<size_t>(level)] = true;
  std::vector<int> mixed;
  for (int level = 0; level < levels; ++level) {
    if (!special[static_cast<size_t>(level)]) mixed.push_back(level);
  }
  for (int i = 0; i < rows; ++i) {
    const int n = static_cast<int>(mixed.size());
    row((i / n) % 3 == 0 ? 1 : 0, mixed[static_cast<size_t>(i % n)]);
  }
  return csv;
}

struct Fitted {
  std::vector<double> ps;
  int32_t runs = -1;
  std::string messages;
  std::vector<std::string> texts;
  int32_t status = -1;
};

Fitted fit(const std::string &csv, int32_t form) {
  analysis_test::AnalysisHost host;
  host.write("sep", csv);
  Fitted r;
  analysis_test::PhaseProbe probe(analysis_test::Phase::compute_scores, [&r](qrn_state *s) {
    const int32_t rc = qrn_phases_real.compute_scores(s);
    for (const auto &rec : analysis_test::read_records(s, qrn_uf_vout, s->group.nused, s->work.voutview.length)) {
      r.ps.push_back(analysis_test::slot(rec, 8 * qrn_vout_ps));
    }
    r.runs = s->group.designruns;
    return rc;
  });
  qrn_lreg_forced_form = form;
  zuv::Step &step = host.run([] { qrn_main(); },
                             "proc quarnel data=work.sep region=allobs; class t grp; psmodel t(treated='1') = x grp;");
  qrn_lreg_forced_form = 0;
  r.messages = analysis_test::message_list(step);
  for (const zuv::MessageRecord &m : step.messages()) {
    if (m.catalog == 1049 && m.number >= 320 && m.number <= 324) r.texts.push_back(m.text);
  }
  r.status = step.status();
  return r;
}

// The scores a warning must count: numerically 0 or 1, as the step's own bounds of a score.
int64_t extreme(const std::vector<double> &ps) {
  int64_t n = 0;
  for (double p : ps) n += p <= 1.110223024625157e-10 || p >= 0.9999999998889777;
  return n;
}

std::string count_warning(int64_t n) {
  return "The propensity scores of " + std::to_string(n) +
         " observations are numerically 0 or 1 (within 1.11E-10): the covariates may separate the treated from the "
         "control observations, and then the model's estimates do not exist.";
}

const char kLevelZero[] =
    "Level L0 of grp holds treated observations only: it separates them from the controls, and their scores "
    "approach 1.";

TEST(FitSeparation, ALevelOfTreatedUnitsOnlyWarnsAtEveryWidthDenseAndCompact) {
  for (int levels : {3, 5, 10, 50, 500}) {
    const std::string csv = levels_csv(levels, {0}, {});
    std::vector<double> dense_ps;
    for (int32_t form : {-1, 1}) {
      SCOPED_TRACE(std::to_string(levels) + " levels, " + (form < 0 ? "dense" : "compact") + " rows");
      const Fitted f = fit(csv, form);
      EXPECT_EQ(form < 0, f.runs == 0);
      EXPECT_EQ(4, f.status) << f.messages;
      ASSERT_FALSE(f.texts.empty()) << f.messages;
      EXPECT_EQ(kLevelZero, f.texts.back());
      // The count, when there is one, is that of the records' scores numerically 0 or 1.
      const int64_t n = extreme(f.ps);
      EXPECT_EQ(n > 0 ? 2u : 1u, f.texts.size());
      if (n > 0) {
        EXPECT_EQ(count_warning(n), f.texts[0]);
      }
      // The level's six units have scores near 1, and the scores do not depend on the form.
      for (size_t i = 0; i < 6; ++i) EXPECT_GT(f.ps[i], 1 - 1e-6) << i;
      if (form < 0) {
        dense_ps = f.ps;
      } else {
        ASSERT_EQ(dense_ps.size(), f.ps.size());
        for (size_t i = 0; i < f.ps.size(); ++i)
          ASSERT_EQ(std::bit_cast<uint64_t>(dense_ps[i]), std::bit_cast<uint64_t>(f.ps[i]));
      }
    }
  }
}

TEST(FitSeparation, LevelsOfEachGroupAreListedAndAModelWithoutSeparationHasNoWarning) {
  const Fitted several = fit(levels_csv(50, {3, 7, 12}, {20, 30}), 0);
  EXPECT_EQ(4, several.status);
  ASSERT_GE(several.texts.size(), 2u) << several.messages;
  EXPECT_EQ(
      "3 levels of grp hold treated observations only: they separate them from the controls, and their scores "
      "approach 1. The levels: L12, L3, L7.",
      several.texts[several.texts.size() - 2]);
  EXPECT_EQ(
      "2 levels of grp hold control observations only: they separate them from the treated, and their scores "
      "approach 0. The levels: L20, L30.",
      several.texts.back());

  std::string twelve;
  for (int level = 1; level <= 12; ++level) twelve += ", L" + std::to_string(level);
  std::vector<int> ids;
  for (int level = 1; level <= 12; ++level) ids.push_back(level);
  const Fitted many = fit(levels_csv(40, {}, ids), 0);
  ASSERT_FALSE(many.texts.empty()) << many.messages;
  EXPECT_EQ(
      "12 levels of grp hold control observations only: they separate them from the treated, and their scores "
      "approach 0. The levels: L1, L10, L11, L12, L2, L3, L4, L5, L6, L7 and 2 more.",
      many.texts.back());

  for (int levels : {3, 10, 500}) {
    const Fitted clean = fit(levels_csv(levels, {}, {}), 0);
    EXPECT_TRUE(clean.texts.empty()) << levels << ": " << clean.messages;
    EXPECT_EQ(0, extreme(clean.ps)) << levels;
  }
}

}  // namespace

}  // namespace fit_separation_test
