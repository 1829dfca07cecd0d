// Constructed effects from EFFECT statements to design rows: the statements go through
// zdesign, what levelization would leave (ranges, levels) is set by the test, the
// constructed-effect data pass sizes the effects where it needs no data (and the test fills in
// what only data would give), and zdesrow writes each model effect's columns from the
// constructed effect it names.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "design/constructed/cefdat.h"
#include "design/constructed/cefopt.h"
#include "design/constructed/cefpolystd.h"
#include "design/step/desrow.h"
#include "statement_names.h"
#include "tests/design/constructed/cef_fixture.h"
#include "tests/support/effect_fixture.h"
#include "zuv/runtime/step.h"

namespace {

using levels_test::EffectStmt;
using levels_test::LevelsHost;
using levels_test::Statements;
using namespace levels_test;  // variable numbers

// The design of the statements, with one model effect per constructed effect, then the rows
// of the given observations (continuous values and level indexes per entry).
std::vector<std::vector<double>> rows(std::vector<EffectStmt *> effects, std::function<void(zdesinfo &)> prepare,
                                      const std::vector<std::pair<std::vector<double>, std::vector<int32_t>>> &obs,
                                      uint8_t flags = zdes_fullrank, bool datapass = false) {
  LevelsHost host;
  std::vector<std::vector<double>> out;
  host.run([&] {
    Statements st;
    st.set_list(qrn_slot_continuous, {v_x});
    st.set_list(qrn_slot_class, {v_region, v_grade});
    qvstmt *tail = st.model();
    // The effect statements are chained behind the MODEL statement in the order given, and that
    // order fixes the order of the constructed effects and so of the columns in every expected
    // row.
    for (EffectStmt *e : effects) {
      tail->next = e->node();
      tail = e->node();
    }
    zdesinfo d{};
    d.widthrule = -1;
    ASSERT_EQ(0, zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.main(), -1, 0, 0));
    // The flags are replaced after zdesign has run, so they act on the data pass and the rows but
    // not on how the statements were read.
    d.flags = flags;
    // This has to come before the data pass, which uses the ranges and levels that prepare fills
    // in.
    prepare(d);
    if (datapass) {
      zdssrc src{};
      // The source carries a pool and no observations, so the pass can be used here just for
      // effects whose size follows from what prepare has set.
      src.pool = qrn_host->hostpool;
      zdesctx pass{};
      pass.src = &src;
      pass.design = &d;
      ASSERT_EQ(0, zcefdat(&pass));
    }
    // The size is the number of constructed effects, not of statements, since one polynomial
    // statement can make several. The vectors get their full length at once because the design and
    // the effects keep pointers into them, which growth would invalidate.
    std::vector<zeffect> model(static_cast<size_t>(d.ncef));
    std::vector<int32_t> members(static_cast<size_t>(d.ncef));
    std::vector<zeffobs> effobs(static_cast<size_t>(d.ncef));
    int32_t col = 0;
    for (int32_t c = 0; c < d.ncef; ++c) {
      members[static_cast<size_t>(c)] = c;
      zeffect &e = model[static_cast<size_t>(c)];
      e.design = &d;
      e.ncefm = 1;
      e.cefm = &members[static_cast<size_t>(c)];
      // Columns are handed out as a running sum, so each effect starts where the one before it
      // ended. The widths are read after the data pass, because an effect that the pass sizes has
      // its final ncols just then.
      e.firstcol = col;
      e.ncols = d.cefs[c].ncols;
      col += e.ncols;
    }
    d.neffects = d.ncef;
    d.effects = model.data();
    d.effobs = effobs.data();
    d.ncols = col;
    std::vector<double> contvals(static_cast<size_t>(d.nvars));
    std::vector<int32_t> levidx(static_cast<size_t>(d.nclass));
    zdesctx ctx{};
    ctx.design = &d;
    ctx.contvals = contvals.data();
    ctx.levidx = levidx.data();
    for (const auto &[values, levels] : obs) {
      // A column that zdesrow leaves unwritten keeps -99 and so fails the comparison, where a zero
      // filler could pass for a real design value.
      std::vector<double> row(static_cast<size_t>(col), -99);
      zdesrow(&ctx, values.data(), levels.data(), row.data());
      out.push_back(row);
    }
    // The design is declared before the model vector and so outlives it; clearing the pointer
    // keeps it from referring to destroyed effects.
    d.effects = nullptr;
  });
  return out;
}

using Row = std::vector<double>;

TEST(CefRows, PolynomialTermsEachAnEffect) {
  EffectStmt p("p", zcef_polynomial);
  p.vars(3, {v_x, v_x1}).number(15, 2);
  // The terms run x, x1, x^2, x*x1, x1^2, each an effect of one column. For x = 3 and x1 = -2 that
  // gives 3, -2, 9, -6, 4.
  const auto r = rows({&p}, [](zdesinfo &) {}, {{{3, -2}, {}}, {{0.5, 4}, {}}});
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ((Row{3, -2, 9, -6, 4}), r[0]);
  EXPECT_EQ((Row{0.5, 4, 0.25, 2, 16}), r[1]);
}

TEST(CefRows, OnePolynomialEffectStandardised) {
  EffectStmt p("p", zcef_polynomial);
  p.vars(3, {v_x1}).number(15, 3).flag(20).flag(21);
  const auto r = rows({&p},
                      [](zdesinfo &d) {
                        // Location 1 and scale 2 are put in by hand in place of zpolstd. With x1 =
                        // 5 the standardised value is (5 - 1) / 2 = 2, and the powers are taken
                        // after standardising: 2, 4, 8. The leading 0 in the observation belongs
                        // to x, which is entry 0.
                        d.cefs[0].poly->ploc[0] = 1;
                        d.cefs[0].poly->pscale[0] = 2;
                      },
                      {{{0, 5}, {}}});
  EXPECT_EQ((Row{2, 4, 8}), r[0]);
}

TEST(CefRows, PolynomialCentredAndScaledByTheData) {
  // x1 takes 1, 2, 3 and 6 (centre 3.5): mean 3, standard deviation sqrt(14 / 3).
  const double sd = std::sqrt(14.0 / 3);
  // Method 1 standardises by mean and standard deviation, method 3 by the middle and half width of
  // the range. For x1 = 6 the first gives 3 / sd, about 1.389, and the second 2.5 / 2.5 = 1.
  for (const int32_t method : {1, 3}) {
    SCOPED_TRACE(method);
    EffectStmt p("p", zcef_polynomial);
    p.vars(3, {v_x1}).number(15, 2).flag(20).flag(21).number(20, method);
    const auto r = rows({&p},
                        [](zdesinfo &d) {
                          zcef &c = d.cefs[0];
                          const int32_t v = c.poly->pvars[0];
                          d.vars[v].centre = 3.5;
                          d.vars[v].halfrange = 2.5;
                          if (c.poly->pstdmeth == 1) {
                            ASSERT_NE(nullptr, d.polystd1);
                            EXPECT_EQ(1, d.polystd1->marked[v]);
                            for (double x : {1.0, 2.0, 3.0, 6.0}) {
                              // The sums are taken about the centre 3.5, not about 0. The
                              // deviations -2.5, -1.5, -0.5 and 2.5 add up to -2, so the mean is
                              // 3.5 - 2 / 4 = 3; their squares add up to 15, and 15 - 4 / 4 = 14
                              // is the sum of squares about the mean, which divided by 3 gives the
                              // variance.
                              d.polystd1->sum1[v] += x - 3.5;
                              d.polystd1->sum2[v] += (x - 3.5) * (x - 3.5);
                            }
                            d.polystd1->sumwgt = d.polystd1->sumfreq = 4;
                          }
                          // zpolstd turns the sums or the range into location and scale, so it has
                          // to follow the filling of both and precede the first row.
                          ASSERT_EQ(0, zpolstd(&d, &c));
                        },
                        {{{0, 6}, {}}});
    const double s = method == 1 ? (6 - 3) / sd : (6 - 3.5) / 2.5;
    ASSERT_EQ(2u, r[0].size());
    EXPECT_NEAR(s, r[0][0], 1e-14);
    EXPECT_NEAR(s * s, r[0][1], 1e-14);
  }
}

TEST(CefRows, PolynomialStatisticsThatCannotBeMade) {
  for (const auto &[mode, message] : {std::pair{1, "WARNING: Polynomial effect p cannot be centred"},
                                      std::pair{2, "WARNING: Polynomial effect p cannot be scaled"}}) {
    LevelsHost host;
    EffectStmt p("p", zcef_polynomial);
    // Number 16 selects which half of the standardising is asked for, 1 for centring and 2 for
    // scaling, so each pass of the loop meets its own warning.
    p.vars(3, {v_x1}).number(15, 1).flag(20).flag(21).number(16, mode).number(20, 2);
    host.run([&p] {
      Statements st;
      st.model()->next = p.node();
      zdesinfo d{};
      ASSERT_EQ(0, zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.main(), -1, 0, 0));
      ASSERT_NE(nullptr, d.polystd2);
      // The sum of weights stays 0 while the frequency is 1, which leaves nothing to divide by.
      // zpolstd answers 4, the level of a warning, and does not treat this as an error.
      d.polystd2->sumfreq = 1;  // one observation, of weight 0
      EXPECT_EQ(4, zpolstd(&d, &d.cefs[0]));
    });
    EXPECT_NE(std::string::npos, host.messages().find(message)) << host.messages();
  }
}

TEST(CefRows, BSplineOfPlacedKnots) {
  // Degree 3, three equally spaced knots over [0, 4]: R's splineDesign at x = 1.7
  // (fixtures/design/bspline.csv, set "equal").
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/bspline.csv"));
  std::string line;
  Row want;
  while (std::getline(in, line)) {
    // The prefix picks the knot set and the degree, and the text after the last comma is the
    // value. The lines are taken in file order, which must be the column order.
    if (line.rfind("equal,3,", 0) == 0) want.push_back(std::stod(line.substr(line.rfind(',') + 1)));
  }
  // Three interior knots and degree 3 give 3 + 3 + 1 = 7 basis functions. The check also stops the
  // test when the fixture could not be read.
  ASSERT_EQ(7u, want.size());
  EffectStmt s("spl", zcef_spline);
  s.vars(3, {v_x});
  const auto r = rows(
      {&s},
      [](zdesinfo &d) {
        // Centre 2 and half range 2 describe the interval [0, 4], from which the data pass can
        // place the knots without reading an observation.
        d.vars[0].centre = 2;
        d.vars[0].halfrange = 2;
      },
      {{{1.7}, {}}}, zdes_fullrank, true);
  ASSERT_EQ(7u, r[0].size());
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(want[k], r[0][k], 1e-12) << k;
}

TEST(CefRows, CollectionAndMultimember) {
  EffectStmt co("co", zcef_collection), mm("mm", zcef_multimember);
  co.vars(3, {v_x, v_grade});
  mm.vars(3, {v_region, v_grade}).flag(8);
  // What levelization would leave: region a, b, c, d and grade b, c, e, whose union a to e
  // the pass numbers, so grade's levels are the union's 1, 2 and 4.
  static char region_texts[] = "abcd", grade_texts[] = "bce";
  // Each level is a pointer into one shared text and counts for one character, because the width
  // is set to 1 below. The arrays are static, which lets the captureless lambda name them.
  static char *region_levels[4] = {region_texts, region_texts + 1, region_texts + 2, region_texts + 3};
  static char *grade_levels[3] = {grade_texts, grade_texts + 1, grade_texts + 2};
  const auto r = rows(
      {&co, &mm},
      [](zdesinfo &d) {
        d.classes[0].nlevels = 4;
        d.classes[0].levels = region_levels;
        d.classes[0].width = 1;
        d.classes[1].nlevels = 3;
        d.classes[1].levels = grade_levels;
        d.classes[1].width = 1;
        // Level index 2, the text e, is the reference of grade. Under this coding it has no column
        // of its own and is written as -1 in both columns.
        d.classes[1].ref = 2;
        d.classes[1].param = zpar_eff;
      },
      {{{2.5}, {1, 0}}, {{-1}, {2, 2}}, {{4}, {0, -1}}}, zdes_fullrank, true);
  // The first three columns are the collection: x, then grade b as 1, 0. The other five are the
  // union a to e: region b and grade b each bring one half, and the halves meet in the column of b
  // as 1.
  EXPECT_EQ((Row{2.5, 1, 0, 0, 1, 0, 0, 0}), r[0]);
  // Grade e is the reference, hence -1, -1. In the multimember effect region c and grade e fall on
  // different levels, so each column gets 0.5.
  EXPECT_EQ((Row{-1, -1, -1, 0, 0, 0.5, 0, 0.5}), r[1]);
  // Level index -1 stands for a grade without a level: its collection columns are 0, and region a
  // gets the whole weight 1 because the division is by the members present.
  EXPECT_EQ((Row{4, 0, 0, 1, 0, 0, 0, 0}), r[2]);
}

}  // namespace
