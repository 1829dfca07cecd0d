// Design rows of hand-built designs: effect layouts, codings, nesting, continuous products,
// constructed members, the coding without full rank, and the single-effect forms.
#include <vector>

#include <gtest/gtest.h>

#include "design/step/desrow.h"
#include "host/missing.h"
#include "tests/design/design_fixture.h"

namespace {

using design_test::TestDesign;
using Row = std::vector<double>;

const design_test::EffectSpec intercept{};

TEST(DesignRow, InterceptAndEffectCodedFactor) {
  TestDesign d({{3, zpar_eff, 2}}, 0, {intercept, {{}, {0}, {}}});
  ASSERT_EQ(d.design()->ncols, 3);
  const Row expected[] = {{1, 1, 0}, {1, 0, 1}, {1, -1, -1}};
  for (int32_t L = 0; L < 3; ++L) {
    d.observe({L});
    EXPECT_EQ(d.row(), expected[L]) << "level " << L;
  }
}

TEST(DesignRow, WithoutInterceptTheFirstFactorIsAnIndicator) {
  for (int32_t code : {zpar_eff, zpar_ref, zpar_poly, zpar_bath}) {
    TestDesign d({{3, code, 2}, {2, zpar_eff, 1}}, 0, {{{}, {0}, {}}, {{}, {1}, {}}}, zdes_fullrank | zdes_noint);
    ASSERT_EQ(d.design()->ncols, 4);  // all of A's levels, B's levels - 1
    const Row expected[] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}};
    for (int32_t L = 0; L < 3; ++L) {
      d.observe({L, L % 2});
      EXPECT_EQ(d.row(), expected[L]) << "code " << code << " level " << L;
    }
  }
}

TEST(DesignRow, CrossedFactorsLastVaryingFastest) {
  // A (3 levels) * B (2 levels), reference coding, last levels as reference: (A0 B0, A1 B0).
  TestDesign d({{3, zpar_ref, 2}, {2, zpar_ref, 1}}, 0, {{{}, {0, 1}, {}}});
  d.observe({1, 0});
  EXPECT_EQ(d.row(), (Row{0, 1}));
  d.observe({0, 0});
  EXPECT_EQ(d.row(), (Row{1, 0}));
  d.observe({0, 1});
  EXPECT_EQ(d.row(), (Row{0, 0}));

  // Two coded columns each: A (effect, reference last) * B (effect, reference first).
  TestDesign e({{3, zpar_eff, 2}, {3, zpar_eff, 0}}, 0, {{{}, {0, 1}, {}}});
  e.observe({1, 2});  // A row (0, 1), B row (0, 1)
  EXPECT_EQ(e.row(), (Row{0, 0, 0, 1}));
  e.observe({2, 1});  // A row (-1, -1), B row (1, 0)
  EXPECT_EQ(e.row(), (Row{-1, 0, -1, 0}));
}

TEST(DesignRow, NestedFactorBlocksFollowTheOuterLevels) {
  // B (3 levels) nested in A (2 levels), effect coding: the first two columns belong to A = 0.
  TestDesign d({{3, zpar_eff, 2}, {2, zpar_eff, 1}}, 0, {{{}, {0}, {1}}});
  ASSERT_EQ(d.design()->ncols, 4);
  d.observe({2, 1});
  EXPECT_EQ(d.row(), (Row{0, 0, -1, -1}));
  d.observe({0, 0});
  EXPECT_EQ(d.row(), (Row{1, 0, 0, 0}));

  // A continuous variable nested in A: the variable in the column of its level.
  TestDesign x({{3, zpar_eff, 2}}, 1, {{{0}, {}, {0}}});
  x.observe({1}, {2.5});
  EXPECT_EQ(x.row(), (Row{0, 2.5, 0}));
}

TEST(DesignRow, ContinuousProductScalesTheCoding) {
  TestDesign d({{3, zpar_eff, 2}}, 1, {intercept, {{0}, {}, {}}, {{0}, {0}, {}}, {{0, 0}, {}, {}}});
  ASSERT_EQ(d.design()->ncols, 5);
  d.observe({2}, {-0.5});
  EXPECT_EQ(d.row(), (Row{1, -0.5, 0.5, 0.5, 0.25}));
  // A missing variable reaches the coded columns only.
  d.observe({0}, {standard_missing()});
  const Row r = d.row();
  EXPECT_EQ(r[0], 1.0);
  EXPECT_TRUE(is_missing(r[1]));
  EXPECT_TRUE(is_missing(r[2]));
  EXPECT_EQ(r[3], 0.0);
  EXPECT_TRUE(is_missing(r[4]));
}

TEST(DesignRow, SingleLevelCrossedMemberHasNoColumns) {
  TestDesign d({{1, zpar_eff, 0}, {3, zpar_eff, 2}}, 0, {intercept, {{}, {0, 1}, {}}, {{}, {1}, {}}});
  ASSERT_EQ(d.design()->ncols, 3);
  EXPECT_EQ(d.effect(1).ncols, 0);
  d.observe({0, 1});
  EXPECT_EQ(d.row(), (Row{1, 0, 1}));
}

TEST(DesignRow, LevelWithoutIndexLeavesTheEffectZero) {
  TestDesign d({{3, zpar_eff, 2}, {2, zpar_eff, 1}}, 0, {intercept, {{}, {0}, {}}, {{}, {0}, {1}}});
  d.observe({-1, 0});
  EXPECT_EQ(d.row(), (Row{1, 0, 0, 0, 0, 0, 0}));
  d.observe({0, -1});
  EXPECT_EQ(d.row(), (Row{1, 1, 0, 0, 0, 0, 0}));
}

// Constructed members of no kind with their values set by hand: zcefval leaves them as they are.
struct WithConstructed : TestDesign {
  std::vector<zcef> cefs;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int32_t>> lists;
  WithConstructed(std::vector<design_test::ClassSpec> classes, std::vector<design_test::EffectSpec> effects,
                  std::vector<std::vector<double>> vals, std::vector<std::vector<int32_t>> members)
      : TestDesign(std::move(classes), 0, std::move(effects)),
        cefs(vals.size()),
        values(std::move(vals)),
        lists(std::move(members)) {
    for (size_t i = 0; i < cefs.size(); ++i) {
      cefs[i].ncols = static_cast<int32_t>(values[i].size());
      cefs[i].values = values[i].data();
    }
    zdesinfo *des = design();
    des->ncef = static_cast<int32_t>(cefs.size());
    des->cefs = cefs.data();
    int32_t total = 0;
    for (int32_t e = 0; e < des->neffects; ++e) {
      zeffect &eff = effect(e);
      eff.ncefm = static_cast<int32_t>(lists[e].size());
      eff.cefm = lists[e].data();
      eff.firstcol = total;
      eff.ncols = zeffcol(des, e);
      total += eff.ncols;
    }
    des->ncols = total;
  }
};

TEST(DesignRow, ConstructedMembersVarySlowest) {
  WithConstructed only({}, {intercept}, {{1, 2, 3}, {10, 100}}, {{0, 1}});
  only.observe({});
  EXPECT_EQ(only.row(), (Row{10, 100, 20, 200, 30, 300}));  // (S0 T0, S0 T1, S1 T0, ...)
  // Only an owner whose values others share is marked evaluated.
  for (const zcef &c : only.cefs) EXPECT_EQ(c.evaluated, 0);

  // S (3 columns) crossed with A (3 levels, reference coding, reference last).
  WithConstructed mixed({{3, zpar_ref, 2}}, {{{}, {0}, {}}}, {{1, 2, 3}}, {{0}});
  mixed.observe({1});
  EXPECT_EQ(mixed.row(), (Row{0, 1, 0, 2, 0, 3}));  // (S0 A0, S0 A1, S1 A0, ...)
}

TEST(DesignRow, WithoutFullRankTheObservedRowTakesTheProduct) {
  TestDesign d({{4, zpar_eff, 3}, {2, zpar_eff, 1}}, 1, {intercept, {{0}, {0, 1}, {}}}, 0);
  std::vector<int32_t> rows = {0, 0, 0, 1, 1, 0, 2, 0, 2, 1, 3, 1};  // 6 observed (A, B)
  zeffect &e = d.effect(1);
  e.usedtab = rows.data();
  e.nused = 6;
  e.firstcol = 1;
  e.ncols = zeffcol(d.design(), 1);
  d.design()->ncols = 1 + e.ncols;
  d.observe({2, 1}, {1.5});
  EXPECT_EQ(d.row(), (Row{1, 0, 0, 0, 0, 1.5, 0}));
  d.observe({3, 0}, {1.5});  // not observed: the effect stays 0
  EXPECT_EQ(d.row(), (Row{1, 0, 0, 0, 0, 0, 0}));
}

TEST(DesignRow, SingleEffectAndRunFormsMatchTheRow) {
  TestDesign d({{3, zpar_eff, 2}, {2, zpar_eff, 1}}, 1,
               {intercept, {{}, {0}, {}}, {{0}, {0}, {}}, {{0}, {0}, {}}, {{}, {0, 1}, {}}});
  d.effect(3).repeated = 1;  // the second of two effects with the same members
  d.observe({0, 1}, {2});
  const Row full = d.row();

  Row part(full.size(), 9.0);
  zeffdes(d.ctx(), 2, part.data());
  for (int32_t c = 0; c < static_cast<int32_t>(full.size()); ++c) {
    const zeffect &e = d.effect(2);
    const bool inside = c >= e.firstcol && c < e.firstcol + e.ncols;
    EXPECT_EQ(part[c], inside ? full[c] : 9.0) << "column " << c;
  }

  Row run(full.size(), 9.0);
  EXPECT_EQ(zeffrun(d.ctx(), 2, 0, run.data()), 4);  // effects 2 and 3
  for (int32_t c = 3; c < 7; ++c) EXPECT_EQ(run[c], full[c]) << "column " << c;
  EXPECT_EQ(run[7], 9.0);

  Row last(full.size(), 9.0);
  EXPECT_EQ(zeffrun(d.ctx(), 4, 0, last.data()), 2);  // the last effect alone
  EXPECT_EQ(last[7], full[7]);
  EXPECT_EQ(last[8], full[8]);
  EXPECT_EQ(last[6], 9.0);
}

}  // namespace
