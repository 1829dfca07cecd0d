// The preparation pass on hand-built designs over LEVELS.LEV20 read through the default
// readers: design columns of crossed effects with and without an intercept, non-full-rank
// counts, and designs that keep incomplete observations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/step/desprep.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "tests/support/levels_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/step.h"

namespace {

// CLASS g (3 levels with its missing value), s (4 levels), n (5 levels); x continuous.
struct Design {
  zdssrc src{};
  zdesinfo d{};
  zclsvar cls[3]{};
  zcontvar x{};
  std::vector<zeffect> effects;
  std::vector<std::vector<int32_t>> members;
  std::vector<zeffobs> obs;
  zdesctx ctx{};

  Design(void *ds, const std::vector<std::vector<int32_t>> &crossed, uint8_t flags) {
    const int32_t varnums[] = {3, 4, 2};
    for (int k = 0; k < 3; ++k) {
      qvvarinfo(ds, varnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = 'M';
      cls[k].ref = zref_last;
    }
    cls[0].missing = 1;
    qvvarinfo(ds, 7, &x.desc);
    d.nclass = 3;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.flags = flags | zdes_nonames;
    d.deforder = 'M';
    members = crossed;
    effects.resize(crossed.size());
    for (size_t e = 0; e < crossed.size(); ++e) {
      effects[e].ncross = effects[e].nclsm = static_cast<int32_t>(members[e].size());
      effects[e].clsm = effects[e].cross = members[e].data();
    }
    d.neffects = static_cast<int32_t>(effects.size());
    d.effects = effects.data();
    obs.resize(effects.size());
    d.effobs = obs.data();
    src.dataset = ds;
    src.pool = qrn_host->hostpool;
    ctx.src = &src;
    ctx.design = &d;
  }
  std::vector<int32_t> columns() const {
    std::vector<int32_t> out;
    for (const zeffect &e : effects) out.push_back(e.ncols);
    return out;
  }
};

void *lev20() {
  std::string why;
  void *ds = zuv::data::open_input("LEVELS", "LEV20", &why);
  EXPECT_NE(nullptr, ds) << why;
  return ds;
}

TEST(DesignColumns, CrossedEffectsAndTheIntercept) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // Intercept, g, g*s, n.
    Design full(lev20(), {{}, {0}, {0, 1}, {2}}, zdes_fullrank);
    ASSERT_EQ(0, zdesprep(&full.ctx));
    EXPECT_EQ(3, full.cls[0].nlevels);
    EXPECT_EQ(4, full.cls[1].nlevels);
    EXPECT_EQ(5, full.cls[2].nlevels);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 6, 4}), full.columns());
    EXPECT_EQ(13, full.d.ncols);
    EXPECT_EQ(9, full.effects[3].firstcol);
    EXPECT_EQ(5, full.ctx.maxlevels);
    // Without an intercept the first crossed member of the first effect counts all its levels.
    Design noint(lev20(), {{0, 1}, {2}}, zdes_fullrank | zdes_noint);
    ASSERT_EQ(0, zdesprep(&noint.ctx));
    EXPECT_EQ((std::vector<int32_t>{9, 4}), noint.columns());
    // Not full rank: one column per observed (g, s) of the rows with every CLASS value a level
    // (rows 5, 8, 13 and 17 left out): high a-d, low a-d, mid b and c.
    Design less(lev20(), {{}, {0, 1}}, 0);
    ASSERT_EQ(0, zdesprep(&less.ctx));
    EXPECT_EQ(1, less.effects[0].nused);
    EXPECT_EQ(10, less.effects[1].nused);
    EXPECT_EQ((std::vector<int32_t>{1, 10}), less.columns());
    // The range of x, with the rows that are not read left out (R: range of the kept rows).
    EXPECT_DOUBLE_EQ((9.9 + 0.1) / 2, full.x.centre);
    EXPECT_EQ(2, full.x.range);
  });
}

TEST(DesignColumns, IncompleteObservationsKept) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // With incomplete observations kept, the rows with a missing n or a blank s are read too:
    // n's missing value gives it no level and the blank s none either.
    Design keep(lev20(), {{}, {2}}, zdes_fullrank);
    keep.d.flags2 = zdes_clsmiss;
    ASSERT_EQ(0, zdesprep(&keep.ctx));
    EXPECT_EQ(6, keep.cls[2].nlevels);  // 99 of the row whose s is blank
    EXPECT_EQ(4, keep.cls[1].nlevels);
    EXPECT_DOUBLE_EQ((100 + 0.1) / 2, keep.x.centre);
  });
}

TEST(DesignColumns, ACodingMatrixTooLargeFailsTheStep) {
  design_test::LevelsLibraryHost host;
  zuv::Step &step = host.run([] {
    zclsvar c{};
    c.nlevels = 16385;  // 8 n (n - 1) passes 2^31 - 1
    c.param = zpar_oord;
    zlevcoding(qrn_host->hostpool, &c);
  });
  ASSERT_TRUE(step.failure().has_value());
  EXPECT_EQ(1012, *step.failure());
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: A matrix of the design is too large")) << host.messages();
}

}  // namespace

// Short-name mode: each column is named from its effect's display name and level texts, and
// the names are then made unique.
TEST(DesignColumns, ShortNamesOfThePreparedDesign) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Design des(lev20(), {{}, {0}, {0, 1}}, zdes_fullrank);
    des.d.flags &= static_cast<uint8_t>(~zdes_nonames);
    des.d.shortnames = 2;
    des.d.namesep = '*';
    char i[] = "Intercept", g[] = "g", gs[] = "g*s";
    des.effects[0].name = i, des.effects[1].name = g, des.effects[2].name = gs;
    ASSERT_EQ(0, zdesprep(&des.ctx));
    ASSERT_NE(nullptr, des.d.colnames);
    ASSERT_NE(nullptr, des.d.collabels);
    std::vector<std::string> names, labels;
    for (int32_t c = 0; c < des.d.ncols; ++c)
      names.emplace_back(des.d.colnames[c]), labels.emplace_back(des.d.collabels[c]);
    EXPECT_EQ((std::vector<std::string>{"Intercept", "g_high", "g_low", "g_s_high_a", "g_s_high_b", "g_s_high_c",
                                        "g_s_low_a", "g_s_low_b", "g_s_low_c"}),
              names);
    EXPECT_EQ((std::vector<std::string>{"Intercept", "g high", "g low", "g*s high*a", "g*s high*b", "g*s high*c",
                                        "g*s low*a", "g*s low*b", "g*s low*c"}),
              labels);
    EXPECT_EQ(10, des.d.maxname);
    EXPECT_EQ(10, des.d.maxlabel);
    EXPECT_EQ(0, des.d.flags2 & zdes_namechg);
  });
}
