// The design record built by zdesign from hand-made statement nodes: numeric and CLASS
// entries with their widths and offsets, the model effects with the intercept first, and the
// lists a later call keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "levels/design.h"
#include "tests/levels/effect_fixture.h"
#include "tests/support/test_host.h"

namespace {

using levels_test::Statements;
using levels_test::Var;

// The variables' descriptors come from the fixture's table, as a data set would give them.
std::vector<int32_t> g_synced;
// Returns 0 when the fixture has a descriptor for the number and 1 when it has none.
int32_t table_varinfo(void *, int32_t varnum, qvvardesc **desc) {
  *desc = Statements::descriptor(varnum);
  return *desc != nullptr ? 0 : 1;
}
// Puts the selector in front of the variable numbers, so one vector comparison checks both. A
// later call replaces the record of an earlier one.
void record_fmtsync(void *, int32_t selector, const int32_t *varnums, int32_t count) {
  g_synced.assign(varnums, varnums + count);
  g_synced.insert(g_synced.begin(), selector);
}

struct DesignHost : zuv::test::TestHost {
  // Both services are installed in the constructor, before a test calls run and zdesign can ask
  // for them.
  DesignHost() {
    host().services().install<qvservice::qvvarinfo>(table_varinfo);
    host().services().install<qvservice::qvfmtsync>(record_fmtsync);
  }
};

// 1 region (character, length 6), 2 grade (numeric with a format of width 7), 3 site and
// 4 arm (numeric, unformatted), 5 age and 6 bmi (continuous).
std::vector<Var> study() {
  return {{"region", qvvar_char, 6}, {"grade", qvvar_num, 8, 7}, {"site"}, {"arm"}, {"age"}, {"bmi"}};
}

// A non-null marker for the data set. The descriptors come from table_varinfo, not from this
// address.
void *const kDataSet = reinterpret_cast<void *>(0x1000);

// Building a std::string from a null pointer is undefined, so a missing name becomes a readable
// text instead.
std::string text(const char *s) { return s != nullptr ? s : "(null)"; }

// The model's effects a, b, a*c as the parser leaves them in the model node's vector.
void parse_effects(Statements &st, const std::vector<std::vector<std::pair<int32_t, int32_t>>> &items) {
  zeffparse *ep = st.state();
  for (const auto &item : items) {
    // Each item is made a list of one term, with termtail at that term's next, so the bar
    // expansion has nothing to cross it with and adds just that effect.
    ep->termhead = st.term(item);
    ep->termhead->next = nullptr;
    ep->termtail = &ep->termhead->next;
    ASSERT_EQ(0, AddBarEffects());
  }
}

TEST(DesignRecord, EntriesOfAStepWithoutModel) {
  DesignHost host;
  host.run([] {
    Statements st(study());
    st.ctl()->effstate = nullptr;  // no PSMODEL statement in the step
    // Slot 1 holds the continuous variables and slot 2 the CLASS variables; zdesign is given these
    // slot numbers below.
    st.set_list(1, {5, 6});
    st.set_list(2, {1, 2, 3});
    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    g_synced.clear();
    ASSERT_EQ(0, zdesign(&d, kDataSet, 1, 2, st.main(), -1, 0, 0));

    // Only the CLASS variables are passed on for formats, not 5 and 6.
    EXPECT_EQ((std::vector<int32_t>{70, 1, 2, 3}), g_synced);
    ASSERT_EQ(2, d.nvars);
    EXPECT_EQ(5, d.vars[0].desc->varnum);
    EXPECT_EQ("bmi", std::string(d.vars[1].desc->name));
    ASSERT_EQ(3, d.nclass);
    // The widths come from the character length, the format width and the 12 used for an
    // unformatted number. Each offset is the sum of the widths before it: 0, 6, 6 + 7 = 13, with
    // 25 in total.
    const int32_t widths[] = {6, 7, 12}, offsets[] = {0, 6, 13};
    for (int32_t i = 0; i < 3; ++i) {
      const zclsvar &c = d.classes[i];
      EXPECT_EQ(widths[i], c.width) << i;
      EXPECT_EQ(offsets[i], c.rowoff) << i;
      EXPECT_EQ('U', c.order);
      EXPECT_EQ(zpar_eff, c.param);
      EXPECT_EQ(zref_last, c.ref);
      EXPECT_EQ(0, c.missing);
      EXPECT_EQ(0, c.descending);
      EXPECT_EQ(-1, c.cprefix);
      EXPECT_EQ(-1, c.lprefix);
    }
    EXPECT_EQ(25, d.sumwidth);
    EXPECT_EQ(12, d.maxwidth);
    EXPECT_EQ(0, d.neffects);
    EXPECT_EQ(nullptr, d.effects);
    EXPECT_EQ(nullptr, d.effobs);
    EXPECT_EQ(1, d.cefread);
    EXPECT_EQ(0, d.ncef);
    // The limit is 20 here, where effstate is null, and 40 in the next test, which leaves effstate
    // in place.
    EXPECT_EQ(20, d.namelimit);
    EXPECT_EQ('M', d.deforder);
    EXPECT_EQ(zref_last, d.defref);
    EXPECT_EQ(' ', d.namesep);
    EXPECT_EQ(zdes_noordnote | zdes_nostd, d.flags);
    EXPECT_EQ(0, d.severity);

    // Width rules 0 and 5 for the same variables.
    for (const auto &[rule, width] : {std::pair{0, 16}, std::pair{5, 5}}) {
      d.widthrule = rule;
      // The -1 leaves the continuous list alone while the CLASS list is built again. Rule 0 makes
      // each entry 16 wide, so the sum is 48 and the third offset 32; rule 5 gives 15 and 10.
      ASSERT_EQ(0, zdesign(&d, kDataSet, -1, 2, st.main(), -1, 0, 0));
      EXPECT_EQ(3 * width, d.sumwidth);
      EXPECT_EQ(2 * width, d.classes[2].rowoff);
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(DesignRecord, ModelEffectsWithInterceptAndKeptLists) {
  DesignHost host;
  host.run([] {
    Statements st(study());
    st.set_list(1, {5});
    st.set_list(2, {1, 2, 3});
    // region, grade, region*site: entries index slot 2.
    parse_effects(st, {{{zrole_class, 0}}, {{zrole_class, 1}}, {{zrole_class, 0}, {zrole_class, 2}}});

    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    // With -1 in place of the effect list number no effects are built, although three are already
    // parsed.
    ASSERT_EQ(0, zdesign(&d, kDataSet, 1, 2, st.model(), -1, 0, 0));
    // Kept to show by address that later calls with -1 for both slots reuse these lists.
    const zclsvar *classes = d.classes;
    const zcontvar *vars = d.vars;
    EXPECT_EQ(40, d.namelimit);
    EXPECT_EQ(0, d.neffects);

    d.flags |= zdes_fullrank;
    ASSERT_EQ(0, zdesign(&d, kDataSet, -1, -1, st.model(), 23, 0, 1));
    EXPECT_EQ(classes, d.classes);
    EXPECT_EQ(vars, d.vars);
    EXPECT_EQ(3, d.nclass);
    EXPECT_EQ(1, d.nvars);
    EXPECT_TRUE(d.flags & zdes_fullrank);
    EXPECT_FALSE(d.flags & zdes_noint);
    // Three effects were parsed, and the intercept in front makes four.
    EXPECT_EQ(3, d.nparsed);
    ASSERT_EQ(4, d.neffects);
    const char *names[] = {"Intercept", "region", "grade", "region*site"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(names[i], text(d.effects[i].name)) << i;
    const zeffect &icpt = d.effects[0];
    EXPECT_EQ(nullptr, icpt.dname);
    EXPECT_EQ(0, icpt.ncont + icpt.ncross + icpt.nnest + icpt.ncefm);
    const zeffect &rs = d.effects[3];
    EXPECT_EQ(rs.name, rs.dname);
    ASSERT_EQ(2, rs.ncross);
    EXPECT_EQ(0, rs.cross[0]);
    EXPECT_EQ(2, rs.cross[1]);
    // With no nested members the crossed CLASS entries are all the CLASS entries, so both pointers
    // share one array. The work area starts right after its two entries.
    EXPECT_EQ(rs.clsm, rs.allcls);
    EXPECT_EQ(2, rs.nallcls);
    EXPECT_EQ(rs.clsm + 2, rs.clswork);
    EXPECT_EQ(&d, rs.design);
    EXPECT_NE(nullptr, rs.parsed);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(1, d.expand[i]);
    ASSERT_NE(nullptr, d.effobs);
    EXPECT_EQ(0, d.effobs[3].combo);

    // Another effect-list call rebuilds the effects only; without an intercept this time.
    const zeffect *before = d.effects;
    // Swapping the last two arguments from 0, 1 to 1, 0 drops the intercept, sets zdes_noint and
    // clears the zdes_fullrank left by the call before.
    ASSERT_EQ(0, zdesign(&d, kDataSet, -1, -1, st.model(), 23, 1, 0));
    EXPECT_NE(before, d.effects);
    EXPECT_EQ(classes, d.classes);
    ASSERT_EQ(3, d.neffects);
    EXPECT_EQ("region", text(d.effects[0].name));
    EXPECT_TRUE(d.flags & zdes_noint);
    EXPECT_FALSE(d.flags & zdes_fullrank);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(DesignRecord, EmptyModelAndAnEffectNamedIntercept) {
  DesignHost host;
  host.run([] {
    Statements st(study());
    st.set_list(2, {1});
    zdesinfo d{};
    d.widthrule = -1;
    // Nothing has been parsed yet, so the intercept is the only effect.
    ASSERT_EQ(0, zdesign(&d, kDataSet, 1, 2, st.model(), 23, 0, 1));
    ASSERT_EQ(1, d.neffects);
    EXPECT_EQ("Intercept", text(d.effects[0].name));
    EXPECT_EQ(nullptr, d.effects[0].dname);

    parse_effects(st, {{{zrole_class, 0}}});
    zeffspec *parsed = st.state()->chainhead;
    // Mixed case and three trailing blanks, which namelen counts too: 9 + 3 = 12. The design must
    // still show the name as "Intercept".
    const char given[] = "iNTERCEPT   ";
    parsed->name = const_cast<char *>(given);
    parsed->namelen = static_cast<int32_t>(std::strlen(given));
    ASSERT_EQ(0, zdesign(&d, kDataSet, -1, -1, st.model(), 23, 0, 1));
    // The effect given that name does not replace the intercept added in front, so there are two.
    ASSERT_EQ(2, d.neffects);
    EXPECT_EQ("Intercept", text(d.effects[1].name));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
