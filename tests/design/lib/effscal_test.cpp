// Effect-wise scaling of coefficients: totals with and without divisors, and the averaged
// values of polynomial, spline and collection members.
#include <vector>

#include <gtest/gtest.h>

#include "design/lib/effscal.h"
#include "host/missing.h"
#include "tests/design/design_fixture.h"

namespace {

using design_test::TestDesign;
using Values = std::vector<double>;

Values buffer(const zeffect &e) { return e.zeffbuf ? Values(e.zeffbuf, e.zeffbuf + e.ncols) : Values{}; }

// One effect over class A (3 levels, 2 full-rank columns) with one constructed member that
// multiplies the columns by its own count; the member and its columns are the test's.
struct OneMember {
  TestDesign t{{{3}}, 1, {{{}, {0}, {}}}};
  zcef cef{};
  int32_t index = 0;
  std::vector<int32_t> nums{0, 0}, cls{0};

  OneMember(int32_t kind, int32_t cefcols, bool flagged, bool withclass = true) {
    cef.kind = kind;
    cef.ncols = cefcols;
    cef.onecef = flagged ? 1 : 0;
    zeffect &e = t.effect(0);
    if (!withclass) e.nclsm = e.ncross = 0;
    e.ncefm = 1;
    e.cefm = &index;
    e.ncols = (withclass ? 2 : 1) * cefcols;
    t.design()->cefs = &cef;
    t.design()->ncef = 1;
  }
  Values scale(const Values &coef, double s) {
    Values totals(1, -1.0);
    zeffscal(t.ctx(), coef.data(), totals.data(), nullptr, s);
    total = totals[0];
    return buffer(t.effect(0));
  }
  double total = 0;
};

TEST(EffectScaling, TotalsAreDividedOnlyByAUsableDivisor) {
  // Intercept, A (2 columns), x: coefficients 1 | 2 3 | 4.
  TestDesign t({{3}}, 1, {{}, {{}, {0}, {}}, {{0}, {}, {}}});
  const Values coef{1, 2, 3, 4};
  const Values div{standard_missing(), 0.0, 2.0};
  Values totals(3, -1.0);
  zeffscal(t.ctx(), coef.data(), totals.data(), div.data(), 2.0);
  EXPECT_EQ(totals, (Values{2.0, 10.0, 4.0}));
  zeffscal(t.ctx(), coef.data(), totals.data(), nullptr, 0.5);
  EXPECT_EQ(totals, (Values{0.5, 2.5, 2.0}));
  // Without constructed members no buffer is made.
  for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(t.effect(e).zeffbuf, nullptr);
  // Absent coefficients or totals: nothing is written.
  zeffscal(t.ctx(), nullptr, totals.data(), nullptr, 3.0);
  EXPECT_EQ(totals[2], 2.0);
}

TEST(EffectScaling, PolynomialMembersAverageOverClassBlocks) {
  // A x poly(2 columns): 4 columns in blocks of the 2 CLASS columns.
  OneMember unflagged(zcef_polynomial, 2, false);
  EXPECT_EQ(unflagged.scale({1, 2, 3, 4}, 2.0), (Values{6, 6, 14, 14}));
  EXPECT_EQ(unflagged.total, 20.0);
  OneMember flagged(zcef_polynomial, 2, true);
  EXPECT_EQ(flagged.scale({1, 2, 3, 4}, 2.0), (Values{20, 20, 20, 20}));
  OneMember alone(zcef_polynomial, 3, false, false);
  EXPECT_EQ(alone.scale({1, 2, 3}, 2.0), (Values{2, 4, 6}));
  // A second call replaces the buffer.
  EXPECT_EQ(alone.scale({1, 1, 1}, 1.0), (Values{1, 1, 1}));
}

TEST(EffectScaling, SplineColumnsSharingBasisColumnsAreAveraged) {
  // A x spline(2 columns), combined table rows (spline column, A column): the spline column
  // alternates, so columns 0 and 2 and columns 1 and 3 share their key.
  OneMember m(zcef_spline, 2, false);
  std::vector<int32_t> table{0, 0, 1, 0, 0, 1, 1, 1};
  m.t.effect(0).curtab = table.data();
  m.t.effect(0).tabwidth = 2;
  EXPECT_EQ(m.scale({1, 2, 5, 8}, 2.0), (Values{6, 10, 6, 10}));
  OneMember flagged(zcef_spline, 2, true);
  EXPECT_EQ(flagged.scale({1, 2, 5, 8}, 1.0), (Values{16, 16, 16, 16}));
  OneMember alone(zcef_spline, 3, false, false);
  EXPECT_EQ(alone.scale({1, 2, 3}, 3.0), (Values{3, 6, 9}));
}

TEST(EffectScaling, CollectionMembersScaleByTheirConstituentCount) {
  // Without CLASS members: 2 numeric and 1 CLASS constituent (3 levels), K = 3.
  OneMember alone(zcef_collection, 5, false, false);
  alone.cef.nnum = 2;
  alone.cef.num = alone.nums.data();
  alone.cef.ncls = 1;
  alone.cef.cls = alone.cls.data();
  EXPECT_EQ(alone.scale({1, 2, 3, 4, 5}, 2.0), (Values{6, 12, 3, 3, 3}));
  // With A: blocks of 2 columns per numeric constituent, times K = 2.
  OneMember crossed(zcef_collection, 2, false);
  crossed.cef.nnum = 2;
  crossed.cef.num = crossed.nums.data();
  EXPECT_EQ(crossed.scale({1, 2, 3, 4}, 1.0), (Values{6, 6, 14, 14}));
  // A collection without numeric constituents is not scaled.
  OneMember classes(zcef_collection, 3, false, false);
  classes.cef.ncls = 1;
  classes.cef.cls = classes.cls.data();
  EXPECT_EQ(classes.scale({1, 2, 3}, 1.0), Values{});
  EXPECT_EQ(classes.total, 6.0);
}

}  // namespace
