// Column names and labels of a prepared design over LEVELS.COLNAMES, in full and in short
// form: the intercept, main effects of a CLASS and a continuous variable, a crossed effect
// A*B, a nested effect B(A), a continuous-by-CLASS effect x*A, and the level parts of a
// parameterization with patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/lib/levcombo.h"
#include "design/names/colname.h"
#include "design/step/desprep.h"
#include "levels/clswidth.h"
#include "tests/support/levels_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/step.h"

namespace {

// A (a1, a2; label Arm) and B (b1, b2, b3) CLASS, x (label Dose) continuous.
struct Members {
  std::string name;
  std::vector<int32_t> cont, cross, nest;
};

struct Design {
  zdssrc src{};
  zdesinfo d{};
  zclsvar cls[2]{};
  zcontvar x{};
  std::vector<zeffect> effects;
  std::vector<std::vector<int32_t>> lists;
  std::vector<std::string> names;
  std::vector<zeffobs> obs;
  zdesctx ctx{};

  Design(const std::vector<Members> &model, uint8_t shortnames, int32_t param_b = zpar_eff) {
    std::string why;
    void *ds = zuv::data::open_input("LEVELS", "COLNAMES", &why);
    EXPECT_NE(nullptr, ds) << why;
    for (int k = 0; k < 2; ++k) {
      qvvarinfo(ds, k + 1, &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = 'M';
      cls[k].ref = zref_last;
      cls[k].cprefix = cls[k].lprefix = -1;
    }
    cls[1].param = param_b;
    qvvarinfo(ds, 3, &x.desc);
    d.nclass = 2;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.flags = zdes_fullrank;
    d.deforder = 'M';
    d.namesep = '*';
    d.shortnames = shortnames;
    effects.resize(model.size());
    lists.resize(model.size());
    names.resize(model.size());
    for (size_t e = 0; e < model.size(); ++e) {
      const Members &m = model[e];
      std::vector<int32_t> &l = lists[e];
      l = m.cont;
      l.insert(l.end(), m.cross.begin(), m.cross.end());
      l.insert(l.end(), m.nest.begin(), m.nest.end());
      l.resize(l.size() + m.cross.size() + m.nest.size() + 1);
      zeffect &f = effects[e];
      names[e] = m.name;
      f.name = names[e].data();
      f.ncont = static_cast<int32_t>(m.cont.size());
      f.cont = l.data();
      f.ncross = static_cast<int32_t>(m.cross.size());
      f.nnest = static_cast<int32_t>(m.nest.size());
      f.nclsm = f.ncross + f.nnest;
      f.clsm = f.cross = l.data() + f.ncont;
      f.nest = f.cross + f.ncross;
      f.design = &d;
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

  std::vector<std::string> colnames() const { return texts(d.colnames); }
  std::vector<std::string> collabels() const { return texts(d.collabels); }
  std::vector<std::string> texts(char **a) const {
    std::vector<std::string> out;
    for (int32_t c = 0; a != nullptr && c < d.ncols; ++c) out.emplace_back(a[c]);
    return out;
  }
};

using Texts = std::vector<std::string>;

const std::vector<Members> model = {
    {"Intercept", {}, {}, {}}, {"A", {}, {0}, {}},     {"x", {0}, {}, {}},
    {"A*B", {}, {0, 1}, {}},   {"B(A)", {}, {1}, {0}}, {"x*A", {0}, {0}, {}},
};

TEST(ColumnNames, FullNamesFromTheLevels) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Design des(model, 0);
    ASSERT_EQ(0, zdesprep(&des.ctx));
    ASSERT_EQ(10, des.d.ncols);
    // Nested members vary slowest. A name is the variable's name and the level's text, member after member, the
    // continuous part last; a nested member gives its own prefix and level. A label joins the members' labels with " *
    // ": a CLASS variable's label (its name when it has none) and the level.
    EXPECT_EQ((Texts{"Intercept", "Aa1", "x", "Aa1Bb1", "Aa1Bb2", "Bb1Aa1", "Bb2Aa1", "Bb1Aa2", "Bb2Aa2", "Aa1x"}),
              des.colnames());
    EXPECT_EQ((Texts{"Intercept", "Arm a1", "Dose", "Arm a1 * B b1", "Arm a1 * B b2", "B b1 * Arm a1", "B b2 * Arm a1",
                     "B b1 * Arm a2", "B b2 * Arm a2", "Arm a1 * Dose"}),
              des.collabels());
    EXPECT_EQ(9, des.d.maxname);
    EXPECT_EQ(13, des.d.maxlabel);
    EXPECT_EQ(0, des.d.flags2 & zdes_namechg);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, ShortNamesFromTheDisplayNames) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Design des(model, 2);
    ASSERT_EQ(0, zdesprep(&des.ctx));
    EXPECT_EQ((Texts{"Intercept", "A_a1", "x", "A_B_a1_b1", "A_B_a1_b2", "B_A__b1_a1", "B_A__b2_a1", "B_A__b1_a2",
                     "B_A__b2_a2", "x_A_a1"}),
              des.colnames());
    EXPECT_EQ((Texts{"Intercept", "A a1", "x", "A*B a1*b1", "A*B a1*b2", "B(A) b1*a1", "B(A) b2*a1", "B(A) b1*a2",
                     "B(A) b2*a2", "x*A a1"}),
              des.collabels());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, PatternedLevelsAndADesignWithoutIntercept) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // B under orthogonal polynomial coding: its level parts are OPOLY1, OPOLY2 (labels with a
    // blank before the number). Without an intercept the first column is named like any other,
    // and B, the first effect's first member, has a column for each of its three levels.
    Design des({{"B", {}, {1}, {}}, {"A*B", {}, {0, 1}, {}}}, 0, zpar_opoly);
    des.d.flags |= zdes_noint;
    ASSERT_EQ(0, zdesprep(&des.ctx));
    EXPECT_EQ((Texts{"BOPOLY1", "BOPOLY2", "BOPOLY3", "Aa1BOPOLY1", "Aa1BOPOLY2"}), des.colnames());
    EXPECT_EQ((Texts{"B OPOLY 1", "B OPOLY 2", "B OPOLY 3", "Arm a1 * B OPOLY 1", "Arm a1 * B OPOLY 2"}),
              des.collabels());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, ACodeWithoutColumnTextsGivesRepeatsMadeUnique) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // Code 6 has no column texts: B's columns are all named by its prefix and labelled by its
    // label, and the uniqueness step numbers the repeats.
    Design des({{"Intercept", {}, {}, {}}, {"B", {}, {1}, {}}}, 0, 6);
    ASSERT_EQ(0, zdesprep(&des.ctx));
    EXPECT_EQ((Texts{"Intercept", "B", "B2"}), des.colnames());
    EXPECT_EQ((Texts{"Intercept", "B", "B"}), des.collabels());
    EXPECT_NE(0, des.d.flags2 & zdes_namechg);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, ConstructedMembersComeFirstAndTheSeparatorIsTheDesigns) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // A collection co of x and B (columns x, B:b1, B:b2) crossed with A; the design's own
    // label separator " by " joins the members' labels.
    Design des({{"Intercept", {}, {}, {}}, {"co*A", {}, {0}, {}}}, 0);
    int32_t num = 0, cls = 1, member = 0;
    zcef co{};
    co.kind = zcef_collection;
    co.name = const_cast<char *>("co");
    co.namelen = 2;
    co.nnum = 1;
    co.num = &num;
    co.ncls = 1;
    co.cls = &cls;
    des.d.ncef = 1;
    des.d.cefs = &co;
    des.effects[1].ncefm = 1;
    des.effects[1].cefm = &member;
    static const char by[] = " by ";
    des.d.labelsep = by;
    des.d.labelseplen = 5;
    ASSERT_EQ(0, zdesprep(&des.ctx));
    // The colon of a column text is no name character and becomes an underscore.
    EXPECT_EQ((Texts{"Intercept", "coxAa1", "coB_b1Aa1", "coB_b2Aa1"}), des.colnames());
    EXPECT_EQ((Texts{"Intercept", "co x by Arm a1", "co B:b1 by Arm a1", "co B:b2 by Arm a1"}), des.collabels());
    des.d.cefs = nullptr;
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, ADesignWithoutColumnsHasNoArrays) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    for (uint8_t mode : {0, 2}) {
      Design des({}, mode);
      des.d.flags |= zdes_noint;
      ASSERT_EQ(0, zdesprep(&des.ctx));
      EXPECT_EQ(0, des.d.ncols);
      EXPECT_EQ(nullptr, des.d.colnames) << int{mode};
      EXPECT_EQ(nullptr, des.d.collabels) << int{mode};
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ColumnNames, TheDriverNamesOnlyTheListedEffectsInShortMode) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Design des(model, 2);
    des.d.flags |= zdes_nonames;
    ASSERT_EQ(0, zdesprep(&des.ctx));
    EXPECT_EQ(nullptr, des.d.colnames);
    zlevcombs(&des.ctx, 0, nullptr);
    const int32_t list[] = {3};
    zcolname(&des.ctx, 1, list);
    ASSERT_NE(nullptr, des.d.colnames);
    // The width is the longest listed display name, A*B; only its columns, 3 and 4, are set.
    EXPECT_EQ("A_B_a1_b1", std::string(des.d.colnames[3]));
    EXPECT_EQ("A*B a1*b2", std::string(des.d.collabels[4]));
    EXPECT_EQ(9, des.d.maxlabel);
    des.d.maxname = des.d.maxlabel = 7;
    zcolname(&des.ctx, -1, list);
    EXPECT_EQ(0, des.d.maxname + des.d.maxlabel);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
