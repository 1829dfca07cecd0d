// The design record built by zdesign from hand-made statement nodes: numeric and CLASS
// entries with their widths and offsets, the model effects with the intercept first, and the
// lists a later call keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "design/record/design.h"
#include "statement_names.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using levels_test::LevelsHost;
using levels_test::Statements;
using namespace levels_test;  // variable numbers

// Statement lists and parsed effects are turned by zdesign into a zdesinfo, whose entries, offsets
// and effects are then checked. Each test runs inside a host step, where Statements supplies the
// nodes that zdesign reads. A first call fills the variable entries; later calls on the same
// record pass -1 for the variable slots to keep them while the effects are rebuilt. Names are
// compared through a helper that turns a null pointer into readable text.
std::string text(const char *s) { return s != nullptr ? s : "(null)"; }

// Effects as the parser leaves them in the model node's vector, one bar item each.
void parse_effects(Statements &st, const std::vector<std::vector<std::pair<int32_t, int32_t>>> &items) {
  zeffparse *ep = st.state();
  for (const auto &item : items) {
    ep->termhead = st.term(item);
    // The list holds one term, so its next is cleared and termtail points at that very field. Both
    // are set again for each item before AddBarEffects reads them.
    ep->termhead->next = nullptr;
    ep->termtail = &ep->termhead->next;
    // ASSERT leaves just this helper, so a caller goes on with the effects added so far.
    ASSERT_EQ(0, AddBarEffects());
  }
}

TEST(DesignRecord, EntriesOfAStepWithoutModel) {
  LevelsHost host;
  host.run([] {
    Statements st;
    st.ctl()->effstate = nullptr;  // no PSMODEL statement in the step
    st.set_list(qrn_slot_continuous, {v_x, v_x1});
    st.set_list(qrn_slot_class, {v_region, v_grade, v_c});
    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    ASSERT_EQ(0, zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.main(), -1, 0, 0));

    // The counts are asserted, not expected, where entries are indexed next: a short array would
    // otherwise be read past its end.
    ASSERT_EQ(2, d.nvars);
    EXPECT_EQ(v_x, d.vars[0].desc->varnum);
    EXPECT_EQ("x1", std::string(d.vars[1].desc->name, d.vars[1].desc->namelen));
    EXPECT_EQ(v_grade, d.classes[1].desc->varnum);
    ASSERT_EQ(3, d.nclass);
    // The offsets are running sums of the widths: 0, then 0 + 6 = 6, then 6 + 7 = 13. The total is
    // 13 + 12 = 25.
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
    }
    EXPECT_EQ(25, d.sumwidth);
    EXPECT_EQ(12, d.maxwidth);
    EXPECT_EQ(0, d.neffects);
    EXPECT_EQ(nullptr, d.effects);
    EXPECT_EQ(nullptr, d.effobs);
    // Defaults that the level and design passes read.
    EXPECT_EQ(1, d.cefread);
    EXPECT_EQ(0, d.ncef);
    EXPECT_EQ(20, d.namelimit);
    EXPECT_EQ('M', d.deforder);
    EXPECT_EQ(zref_last, d.defref);
    EXPECT_EQ(zdes_noordnote | zdes_nostd, d.flags);
    EXPECT_EQ(0, d.severity);

    // Width rules 0 and 5 for the same variables.
    for (const auto &[rule, width] : {std::pair{0, 16}, std::pair{5, 5}}) {
      d.widthrule = rule;
      // The CLASS slot is given again, so the entries are laid out anew under the changed rule.
      // Rule 0 gives a sum of 48 and a third offset of 32, rule 5 gives 15 and 10.
      ASSERT_EQ(0, zdesign(&d, st.dataset(), -1, qrn_slot_class, st.main(), -1, 0, 0));
      EXPECT_EQ(3 * width, d.sumwidth);
      EXPECT_EQ(2 * width, d.classes[2].rowoff);
    }
  });
  // A failed ASSERT in the lambda returns from the lambda alone, so this check still runs and
  // shows the step's messages.
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(DesignRecord, ModelEffectsWithInterceptAndKeptLists) {
  LevelsHost host;
  host.run([] {
    Statements st;
    st.set_list(qrn_slot_continuous, {v_x});
    st.set_list(qrn_slot_class, {v_region, v_grade, v_c});
    // region, grade, region*c: entries index slot 2.
    parse_effects(st, {{{zrole_class, 0}}, {{zrole_class, 1}}, {{zrole_class, 0}, {zrole_class, 2}}});

    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    // The effect slot is -1, so the parsed effects are left alone and neffects stays 0 until the
    // next call.
    ASSERT_EQ(0, zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.model(), -1, 0, 0));
    // The addresses are kept to show that the later calls leave the arrays themselves in place,
    // not just equal contents.
    const zclsvar *classes = d.classes;
    const zcontvar *vars = d.vars;
    EXPECT_EQ(40, d.namelimit);
    EXPECT_EQ(0, d.neffects);

    d.flags |= zdes_fullrank;
    // The last two arguments, 0 and 1, give an intercept and leave full rank set; the 1 and 0 of
    // the later call set zdes_noint and clear zdes_fullrank.
    ASSERT_EQ(0, zdesign(&d, st.dataset(), -1, -1, st.model(), qrn_slot_model_effects, 0, 1));
    EXPECT_EQ(classes, d.classes);
    EXPECT_EQ(vars, d.vars);
    EXPECT_EQ(3, d.nclass);
    EXPECT_EQ(1, d.nvars);
    EXPECT_TRUE(d.flags & zdes_fullrank);
    EXPECT_FALSE(d.flags & zdes_noint);
    // nparsed counts the three effects of the statement; neffects is one higher because of the
    // added intercept.
    EXPECT_EQ(3, d.nparsed);
    ASSERT_EQ(4, d.neffects);
    const char *names[] = {"Intercept", "region", "grade", "region*c"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(names[i], text(d.effects[i].name)) << i;
    const zeffect &icpt = d.effects[0];
    EXPECT_EQ(nullptr, icpt.dname);
    EXPECT_EQ(0, icpt.ncont + icpt.ncross + icpt.nnest + icpt.ncefm);
    const zeffect &rs = d.effects[3];
    // Both are char pointers, so this compares addresses: the display name shares the storage of
    // the name.
    EXPECT_EQ(rs.name, rs.dname);
    ASSERT_EQ(2, rs.ncross);
    // The members are indexes into d.classes: 0 is region and 2 is c.
    EXPECT_EQ(0, rs.cross[0]);
    EXPECT_EQ(2, rs.cross[1]);
    EXPECT_EQ(rs.clsm, rs.allcls);
    EXPECT_EQ(2, rs.nallcls);
    // The work area starts right behind the two members, in the same block as clsm.
    EXPECT_EQ(rs.clsm + 2, rs.clswork);
    EXPECT_EQ(&d, rs.design);
    EXPECT_NE(nullptr, rs.parsed);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(1, d.expand[i]);
    ASSERT_NE(nullptr, d.effobs);
    EXPECT_EQ(0, d.effobs[3].combo);

    // Another effect-list call rebuilds the effects only; without an intercept this time.
    const zeffect *before = d.effects;
    ASSERT_EQ(0, zdesign(&d, st.dataset(), -1, -1, st.model(), qrn_slot_model_effects, 1, 0));
    EXPECT_NE(before, d.effects);
    EXPECT_EQ(classes, d.classes);
    ASSERT_EQ(3, d.neffects);
    // Without the intercept each effect moves down by one, so region goes from index 1 to 0.
    EXPECT_EQ("region", text(d.effects[0].name));
    EXPECT_TRUE(d.flags & zdes_noint);
    EXPECT_FALSE(d.flags & zdes_fullrank);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(DesignRecord, EmptyModelAndAnEffectNamedIntercept) {
  LevelsHost host;
  host.run([] {
    Statements st;
    st.set_list(qrn_slot_class, {v_a});
    zdesinfo d{};
    d.widthrule = -1;
    // No effects have been parsed yet, so the model consists of the intercept alone.
    ASSERT_EQ(0,
              zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.model(), qrn_slot_model_effects, 0, 1));
    ASSERT_EQ(1, d.neffects);
    EXPECT_EQ("Intercept", text(d.effects[0].name));
    EXPECT_EQ(nullptr, d.effects[0].dname);

    parse_effects(st, {{{zrole_class, 0}}});
    zeffspec *parsed = st.state()->chainhead;
    const char given[] = "iNTERCEPT   ";
    parsed->name = const_cast<char *>(given);
    // The length is 12: nine letters and three trailing blanks. The array is local, so it has to
    // outlive the zdesign call below.
    parsed->namelen = static_cast<int32_t>(std::strlen(given));
    ASSERT_EQ(0, zdesign(&d, st.dataset(), -1, -1, st.model(), qrn_slot_model_effects, 0, 1));
    ASSERT_EQ(2, d.neffects);
    // The given name comes back in the standard spelling without its blanks, and the effect stands
    // beside the added intercept instead of replacing it.
    EXPECT_EQ("Intercept", text(d.effects[1].name));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
