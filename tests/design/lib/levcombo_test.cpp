// Level-combination tables: the full-rank table, the combined table, the observed-row search
// and the integer key comparison.
#include <vector>

#include <gtest/gtest.h>

#include "design/lib/levcombo.h"
#include "tests/design/design_fixture.h"

namespace {

using design_test::ClassSpec;
using design_test::TestDesign;

std::vector<int32_t> table(const int32_t *t, int64_t entries) {
  return t == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(t, t + entries);
}

TEST(LevelCombinations, FullRankTableSkipsReferenceLevels) {
  // B crossed (3 levels, reference last) nested in A (2 levels): 2 x 2 rows, A slowest.
  TestDesign nested({{3, zpar_eff, 2}, {2, zpar_eff, 1}}, 0, {{{}, {0}, {1}}});
  zeffect &e = nested.effect(0);
  zlevcomb(nested.design(), nested.pool().pool(), &e, nullptr);
  EXPECT_EQ(table(e.fulltab, 8), (std::vector<int32_t>{0, 0, 1, 0, 0, 1, 1, 1}));

  // Crossed members: the last varies fastest; the reference (first for A, middle for B) is skipped.
  TestDesign crossed({{3, zpar_ref, 0}, {3, zpar_eff, 1}}, 0, {{{}, {0, 1}, {}}});
  zeffect &c = crossed.effect(0);
  zlevcomb(crossed.design(), crossed.pool().pool(), &c, nullptr);
  EXPECT_EQ(table(c.fulltab, 8), (std::vector<int32_t>{1, 0, 1, 2, 2, 0, 2, 2}));

  // Two levels with the reference first leave the single entry 1; ordinal coding skips too.
  TestDesign two({{2, zpar_ord, 0}}, 0, {{{}, {0}, {}}});
  zlevcomb(two.design(), two.pool().pool(), &two.effect(0), nullptr);
  EXPECT_EQ(table(two.effect(0).fulltab, 1), (std::vector<int32_t>{1}));

  // An orthogonalised code numbers its coding columns instead.
  TestDesign orth({{3, zpar_oeff, 0}}, 0, {{{}, {0}, {}}});
  zlevcomb(orth.design(), orth.pool().pool(), &orth.effect(0), nullptr);
  EXPECT_EQ(table(orth.effect(0).fulltab, 2), (std::vector<int32_t>{0, 1}));
}

TEST(LevelCombinations, FirstMemberWithoutInterceptHasEveryLevel) {
  // Without an intercept the first effect's first crossed member has a column per level, so
  // its table has a row per level (the reference too): 3 x 2 rows for A*B; a later effect
  // skips the reference as usual.
  TestDesign d({{3, zpar_eff, 2}, {3, zpar_eff, 2}}, 0, {{{}, {0, 1}, {}}, {{}, {0}, {}}}, zdes_fullrank | zdes_noint);
  zlevcomb(d.design(), d.pool().pool(), &d.effect(0), nullptr);
  zlevcomb(d.design(), d.pool().pool(), &d.effect(1), nullptr);
  EXPECT_EQ(6, zlevcombrows(d.design(), &d.effect(0)));
  EXPECT_EQ(table(d.effect(0).fulltab, 12), (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1}));
  EXPECT_EQ(table(d.effect(1).fulltab, 2), (std::vector<int32_t>{0, 1}));
}

TEST(LevelCombinations, SingleLevelCrossedMemberBuildsNoTable) {
  TestDesign d({{1, zpar_eff, 0}, {3, zpar_eff, 2}}, 0, {{{}, {0, 1}, {}}});
  zeffect &e = d.effect(0);
  const int64_t before = d.pool().live();
  zlevcomb(d.design(), d.pool().pool(), &e, nullptr);
  EXPECT_EQ(e.fulltab, nullptr);
  EXPECT_EQ(d.pool().live(), before);
  EXPECT_EQ(zlevcombrows(d.design(), &e), 0);
}

TEST(LevelCombinations, CombinedTablePutsConstructedLevelsFirst) {
  // One constructed member of 3 levels on an effect whose CLASS part has 2 combinations.
  TestDesign d({{3, zpar_eff, 2}}, 0, {{{}, {0}, {}}});
  zdesinfo *des = d.design();
  zcef cef{};
  cef.ncols = 3;
  des->ncef = 1;
  des->cefs = &cef;
  int32_t member = 0;
  zeffect &e = d.effect(0);
  e.ncefm = 1;
  e.cefm = &member;
  zlevstride(d.ctx(), &e, nullptr, d.pool().pool());
  ASSERT_NE(e.curtab, nullptr);
  EXPECT_EQ(e.tabwidth, 2);
  EXPECT_EQ(table(e.curtab, 12), (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1}));

  // Expanding a row through a multimember member's map: constituent levels, then the CLASS part.
  int32_t map[6] = {10, 11, 12, 20, 21, 22};  // two constituents, three levels each
  int32_t cls[2] = {0, 0};
  cef.kind = zcef_multimember;
  cef.ncls = 2;
  cef.cls = cls;
  cef.levmaps = map;
  int32_t out[4] = {};
  EXPECT_EQ(zcombexp(&e, 3, out), 1);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{11, 21, 1}));

  // Without constructed members the table in use is the CLASS table itself.
  e.ncefm = 0;
  zlevcombs(d.ctx(), 0, nullptr);
  EXPECT_EQ(e.curtab, e.fulltab);
  EXPECT_EQ(e.tabwidth, 1);
  EXPECT_EQ(table(e.curtab, 2), (std::vector<int32_t>{0, 1}));
}

TEST(LevelCombinations, ObservedRowSearch) {
  // A*B(C) with rows sorted by C, then A, then B; stored crossed first.
  TestDesign d({{3, zpar_eff, 2}, {2, zpar_eff, 1}, {2, zpar_eff, 1}}, 0, {{{}, {0, 1}, {2}}}, 0);
  zeffect &e = d.effect(0);
  std::vector<int32_t> rows = {0, 0, 0, 0, 1, 0, 2, 1, 0, 1, 0, 1, 1, 1, 1, 2, 0, 1};
  e.usedtab = rows.data();
  e.nused = 6;
  struct Case {
    std::vector<int32_t> levels;
    int32_t row;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0}, {{0, 1, 0}, 1}, {{2, 1, 0}, 2}, {{1, 0, 1}, 3},  {{1, 1, 1}, 4},
      {{2, 0, 1}, 5}, {{1, 0, 0}, 6}, {{0, 0, 1}, 6}, {{-1, 0, 0}, 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zcombrow(&e, c.levels.data()), c.row) << c.levels[0] << c.levels[1] << c.levels[2];

  e.nused = 1;
  EXPECT_EQ(zcombrow(&e, cases[0].levels.data()), 0);
  EXPECT_EQ(zcombrow(&e, cases[1].levels.data()), 1);
  e.usedtab = nullptr;
  EXPECT_EQ(zcombrow(&e, cases[0].levels.data()), -1);

  TestDesign plain({}, 1, {{{0}, {}, {}}}, 0);
  EXPECT_EQ(zcombrow(&plain.effect(0), nullptr), 0);
}

TEST(LevelCombinations, IntegerKeyComparison) {
  struct Rec {
    int32_t pad;
    int32_t key[2];
  };
  struct Case {
    Rec a, b;
    int32_t len, expected;
  };
  const Case cases[] = {
      {{0, {1, 5}}, {0, {1, 7}}, 8, -1},  {{0, {2, 0}}, {0, {1, 9}}, 8, 1}, {{0, {1, 5}}, {0, {1, 5}}, 8, 0},
      {{0, {-1, 9}}, {0, {0, 0}}, 8, -1}, {{0, {3, 1}}, {0, {3, 2}}, 4, 0}, {{0, {1, 5}}, {0, {2, 7}}, 0, 0},
      {{0, {1, 5}}, {0, {2, 7}}, 3, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(zcmpikey(&c.a, &c.b, c.len, 4), c.expected) << c.a.key[0] << "," << c.a.key[1];
}

}  // namespace
