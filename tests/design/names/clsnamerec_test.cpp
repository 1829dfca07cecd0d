// The naming records on their own: record creation, the name prefix rule, numeric labels,
// continuous parts of column names, and the numeric-text fix-up of zcnvalidname.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "design/names/clsnames.h"
#include "tests/design/names/clsnames_fixture.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::trimmed;

void put(char *field, size_t width, const std::string &text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

// One variable with its levels, each level's texts its formatted text, as the naming pass
// gives them.
struct Variable {
  Variable(zpool *pool, const std::string &name, const std::vector<std::string> &levels) {
    var = zcnalloc(1, pool);
    put(var->name, 32, name);
    put(var->label, 256, "");
    lev.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      zcnlevel &l = lev[i];
      l.next = i + 1 < levels.size() ? &lev[i + 1] : nullptr;
      l.owner = var;
      put(l.class_, 32, levels[i]);
      put(l.label, 256, levels[i]);
      put(l.colname, 32, levels[i]);
      put(l.collabel, 256, levels[i]);
    }
    var->levels = lev.data();
  }
  zcnvar *var;
  std::vector<zcnlevel> lev;
};

TEST(ClassNameRecords, CreatedBlankWithDefaultPrefixes) {
  zuv::test::TestHost host;
  host.session().set_setting("_testnamemax", "3");
  host.run([] {
    zuv::test::TestPool pool;
    zcnvar *r = zcnalloc(2, pool.pool());
    ASSERT_NE(nullptr, r);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ("   ", std::string(r[i].name, 3));  // N characters blank, the rest zero
      EXPECT_EQ(0, r[i].name[3]);
      EXPECT_EQ("   ", std::string(r[i].name2, 3));
      EXPECT_EQ(std::string(256, ' '), std::string(r[i].label, 256));
      EXPECT_EQ(std::string(256, ' '), std::string(r[i].workbuf, 256));
      EXPECT_EQ(0, r[i].reflev[0]);
      EXPECT_EQ(-1, r[i].cprefix);
      EXPECT_EQ(-1, r[i].lprefix);
      EXPECT_EQ(nullptr, r[i].levels);
      EXPECT_EQ(nullptr, r[i].sepnv.text);
    }
    zpool failing{};
    failing.alloc = [](zpool *, int64_t, uint32_t) -> void * { return nullptr; };
    EXPECT_EQ(nullptr, zcnalloc(1, &failing));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// The final name and a crossed column's name open with G characters of the variable's name.
TEST(ClassNameRecords, NamePrefixRule) {
  struct Case {
    int32_t cprefix, namelim, nfl;
    size_t prefix;
  };
  const std::string name = "a_class_variable_with_long_name";  // 31 characters
  const std::vector<Case> cases = {
      {-1, 0, 5, 27},                   // 32 - 5
      {-1, 0, 0, 30},                   // the format length counts as at least 2
      {-1, 0, 1, 30},  {-1, 10, 5, 5},  // the limit below N replaces it
      {-1, 40, 5, 27},                  // a limit beyond N does not
      {-1, 0, 40, 0},                   // a format as long as the name leaves none
      {3, 0, 5, 3},                     // given
      {0, 0, 5, 0},    {40, 0, 5, 31},  // cut to the name
  };
  zuv::test::TestHost host;
  host.run([&] {
    for (const Case &c : cases) {
      zuv::test::TestPool pool;
      Variable v(pool.pool(), name, {"L"});
      v.var->cprefix = c.cprefix, v.var->namelim = c.namelim, v.var->nfl = c.nfl;
      zcnlevel *level = &v.lev[0];
      zcneff col{};
      col.levels = &level;
      col.nways = col.ncrossed = 1;
      zcnlevnames(v.var, 1);
      zcneffnames(&col, 1);
      const std::string expect = (name.substr(0, c.prefix) + "L").substr(0, 32);
      EXPECT_EQ(expect, trimmed(v.lev[0].finalname, 32)) << c.cprefix << " " << c.namelim << " " << c.nfl;
      EXPECT_EQ(expect, trimmed(col.name, 32)) << c.cprefix << " " << c.namelim << " " << c.nfl;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// A level without column texts (a parameterization with none leaves them zero) gives its
// columns only the variable's name prefix and label.
TEST(ClassNameRecords, LevelsWithoutColumnTexts) {
  zuv::test::TestHost host;
  host.run([] {
    zuv::test::TestPool pool;
    Variable v(pool.pool(), "grp", {"lo", "hi"});
    put(v.var->label, 256, "Group");
    for (zcnlevel &l : v.lev) {
      std::memset(l.colname, 0, sizeof l.colname);
      std::memset(l.collabel, 0, sizeof l.collabel);
    }
    zcnlevnames(v.var, 1);
    zcnlevel *members[] = {&v.lev[0], &v.lev[1]};
    zcneff cols[2]{};
    for (int i = 0; i < 2; ++i) cols[i].levels = &members[i], cols[i].nways = cols[i].ncrossed = 1;
    zcneffnames(cols, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ("grp", trimmed(cols[i].name, 32));
      EXPECT_EQ("Group", trimmed(cols[i].label, 256));
      EXPECT_EQ(0, v.lev[i].colname[0]);  // left as it was
    }
    EXPECT_EQ("Group lo", trimmed(v.lev[0].label, 256));
    EXPECT_EQ("grphi", trimmed(v.lev[1].finalname, 32));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ClassNameRecords, NumericLabelsLoseOnlyTheirCommonBlanks) {
  zuv::test::TestHost host;
  host.run([] {
    for (const uint8_t numeric : {0, 1}) {
      zuv::test::TestPool pool;
      Variable v(pool.pool(), "n", {"   5", "  10", " 100"});
      v.var->numeric = numeric;
      zcnlevnames(v.var, 1);
      std::vector<std::string> labels;
      for (const zcnlevel &l : v.lev) labels.push_back(trimmed(l.label, 256));
      if (numeric != 0) {
        EXPECT_EQ((std::vector<std::string>{"  5", " 10", "100"}), labels);  // still right-aligned
      } else {
        EXPECT_EQ((std::vector<std::string>{"   5", "  10", " 100"}), labels);
      }
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// Continuous members: every later member keeps a character of the name; the order and the
// separator of the column record.
TEST(ClassNameRecords, ContinuousPartsOfColumns) {
  struct Case {
    const char *what, *namemax;
    bool withlevel, quantfirst;
    const char *sep;
    std::vector<std::string> quants, qlabels;
    const char *name, *label;
  };
  const std::vector<Case> cases = {
      // Unlabelled members label with their names, N characters of them.
      {"two at N 3", "3", false, false, nullptr, {"alpha", "beta"}, {"", ""}, "alb", "alp * bet"},
      {"two at N 32", "32", false, false, nullptr, {"alpha", "beta"}, {"Alpha", ""}, "alphabeta", "Alpha * beta"},
      {"class part first", "32", true, false, nullptr, {"x"}, {"Dose"}, "glox", "G lo * Dose"},
      {"continuous part first", "32", true, true, "*", {"x"}, {"Dose"}, "xglo", "Dose*G lo"},
      {"one continuous with no label", "32", false, false, nullptr, {"x"}, {""}, "x", ""},
  };
  for (const Case &c : cases) {
    zuv::test::TestHost host;
    host.session().set_setting("_testnamemax", c.namemax);
    host.run([&] {
      zuv::test::TestPool pool;
      Variable g(pool.pool(), "g", {"lo"});
      put(g.var->label, 256, "G");
      zcnlevnames(g.var, 1);
      std::vector<zcnquant> q(c.quants.size());
      std::vector<zcnquant *> qp;
      for (size_t k = 0; k < q.size(); ++k) {
        put(q[k].name, 32, c.quants[k]);
        put(q[k].label, 256, c.qlabels[k]);
        qp.push_back(&q[k]);
      }
      zcnlevel *level = &g.lev[0];
      zcneff col{};
      col.levels = &level;
      col.nways = col.ncrossed = c.withlevel ? 1 : 0;
      col.quants = qp.data();
      col.nquant = static_cast<int32_t>(qp.size());
      col.quantfirst = c.quantfirst ? 1 : 0;
      if (c.sep != nullptr) col.sepint = zcnsep{1, c.sep};
      zcneffnames(&col, 1);
      EXPECT_EQ(c.name, trimmed(col.name, 32)) << c.what;
      EXPECT_EQ(c.label, trimmed(col.label, 256)) << c.what;
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

TEST(ClassNameRecords, ValidNamesOfNumericLookingTexts) {
  struct Case {
    std::string in, v7, any;
  };
  const std::vector<Case> cases = {
      {"-1.5", "N1D5", "-1.5"},
      {"  2.5E3", "2D5E3", "2.5E3"},  // left-justified first
      {"+3", "P3", "+3"},
      {"1-2", "1N2", "1-2"},
      {"E5", "E5", "E5"},  // the letter E first
      {"ABC", "ABC", "ABC"},
      {"2.5e3", "2.5e3", "2.5e3"},                   // a small e is not a number's
      {"1 2", "1 2", "1 2"},                         // nor is a blank
      {std::string("7.25\0-1", 7), "7D25", "7.25"},  // the text ends at its NUL
      {"", "", ""},
  };
  for (const char *rule : {"V7", "ANY"}) {
    zuv::test::TestHost host;
    std::string why;
    ASSERT_TRUE(host.session().set_option("VALIDVARNAME", rule, &why)) << why;
    const bool any = std::string(rule) == "ANY";
    host.run([&] {
      for (const Case &c : cases) {
        char field[12];
        put(field, sizeof field, c.in);
        EXPECT_EQ(0, zcnvalidname(nullptr, field, sizeof field, 0));
        EXPECT_EQ(any ? c.any : c.v7, trimmed(field, sizeof field)) << rule << " [" << c.in << "]";
      }
      // With the host flag the host's repair does it all.
      char field[] = "2nd";
      EXPECT_EQ(1, zcnvalidname(nullptr, field, 3, 1));
      EXPECT_EQ("_nd", std::string(field));
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

}  // namespace
