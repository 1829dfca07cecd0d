// Parsed effects from hand-made terms: canonical member order, comparison, bar expansion into
// the step's chain and the statement's effect vector, display names and the effect trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levels/effparse.h"
#include "statement_names.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/step.h"

namespace effect_chain_test {

namespace {

using levels_test::LevelsHost;
using levels_test::name_of;
using levels_test::Statements;
using namespace levels_test;  // variable numbers

std::vector<int32_t> list(const int32_t *p, int32_t n) { return std::vector<int32_t>(p, p + n); }

// CLASS a b c d (slot 2 entries 0 to 3), continuous x and x1 (slot 1 entries 0 and 1).
void class_and_cont(Statements &st) {
  st.set_list(qrn_slot_class, {v_a, v_b, v_c, v_d});
  st.set_list(qrn_slot_continuous, {v_x, v_x1});
}

// The bar item of the given terms, as actions 0, 1, 5 and 10 would leave it, then action 6.
void bar_item(Statements &st, const std::vector<zeffspec *> &terms, int32_t maxorder = 0) {
  zeffparse *ep = st.state();
  ep->termhead = nullptr;
  ep->termtail = &ep->termhead;
  for (zeffspec *t : terms) {
    t->next = nullptr;
    *ep->termtail = t;
    ep->termtail = &t->next;
  }
  ep->listforms[zform_bar] = static_cast<int32_t>(terms.size()) - 1;
  ep->maxorder = maxorder;
  ASSERT_EQ(0, AddBarEffects());
}

TEST(EffectMembers, KeepCanonicalOrder) {
  LevelsHost host;
  host.run([] {
    Statements st;
    struct Case {
      int32_t role;
      std::vector<int32_t> added, expected;
    };
    const std::vector<Case> cases = {
        {zrole_class, {3, 1, 2, 1}, {1, 2, 3}},  // a CLASS variable counts once
        {zrole_cont, {1, 0, 1}, {0, 1, 1}},      // x*x keeps both
        {zrole_new, {-3, -2, 4}, {-2, -3, 4}},   // new names first, descending
        {zrole_effect, {-10000001, -10000000, -10000000}, {-10000000, -10000000, -10000001}},
        {zrole_nest, {5, -1, 2, 5}, {-1, 2, 5}},
    };
    for (const Case &c : cases) {
      zeffspec *e = st.term({});
      for (int32_t entry : c.added) zeffaddvar(entry, e, c.role, nullptr);
      const int32_t *got = c.role == zrole_nest                              ? e->nest
                           : c.role == zrole_class || c.role == zrole_effect ? e->cross
                                                                             : e->cont;
      const int32_t n = c.role == zrole_nest                              ? e->nnest
                        : c.role == zrole_class || c.role == zrole_effect ? e->ncross
                                                                          : e->ncont;
      EXPECT_EQ(c.expected, list(got, n)) << "role " << c.role;
    }

    // Values move with their nested-by-value members; a second value marks a conflict.
    zeffspec *v = st.term({});
    zeffaddvar(3, v, zrole_nestv, "three           ");
    zeffaddvar(1, v, zrole_nestv, "one             ");
    ASSERT_EQ(2, v->nvalues);
    EXPECT_EQ(std::string("one  ", 5), std::string(v->values[0].text, 5));
    EXPECT_EQ(0, v->mark);
    zeffaddvar(1, v, zrole_nestv, "other           ");
    EXPECT_EQ(2, v->nnestv);
    EXPECT_EQ(-1, v->mark);
    // More members than the first room of either list.
    zeffspec *w = st.term({});
    for (int32_t i = 20; i > 0; --i) zeffaddvar(i, w, zrole_nestv, "v               ");
    EXPECT_EQ(20, w->nnestv);
    EXPECT_EQ(20, w->nvalues);
    EXPECT_EQ(1, w->nestv[0]);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(EffectCompare, OrdersByListsThenKind) {
  LevelsHost host;
  host.run([] {
    Statements st;
    auto order = [](const zeffspec *a, const zeffspec *b, int32_t contrast = 0) {
      int32_t o = 99;
      zeffcmp(a, b, contrast, &o);
      return o;
    };
    zeffspec *a = st.term({{zrole_class, 0}});
    zeffspec *ab = st.term({{zrole_class, 0}, {zrole_class, 1}});
    zeffspec *ba = st.term({{zrole_class, 1}, {zrole_class, 0}});
    zeffspec *x = st.term({{zrole_cont, 0}});
    zeffspec *b = st.term({{zrole_class, 1}});
    EXPECT_EQ(0, order(ab, ba));  // b*a is a*b
    EXPECT_EQ(-1, order(a, ab));  // fewer crossed members first
    EXPECT_EQ(1, order(x, a));    // continuous members decide first
    EXPECT_EQ(-1, order(a, b));
    zeffspec *a3 = st.term({{zrole_class, 0}});
    a3->kind = zeff_respctx;
    EXPECT_EQ(-1, order(a, a3));
    EXPECT_EQ(0, order(a, a3, 1));  // a CONTRAST does not tell them apart
    a3->mark = zeff_stmtmark;
    EXPECT_EQ(-1, order(a, a3, 1));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(BarExpansion, CrossesTermsInOrderUnderTheOrderLimit) {
  struct Case {
    const char *label;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> terms;
    int32_t maxorder;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a|b|c", {{{2, 0}}, {{2, 1}}, {{2, 2}}}, 0, {"a", "b", "a*b", "c", "a*c", "b*c", "a*b*c"}},
      {"a|b|c@2", {{{2, 0}}, {{2, 1}}, {{2, 2}}}, 2, {"a", "b", "a*b", "c", "a*c", "b*c"}},
      {"a|a", {{{2, 0}}, {{2, 0}}}, 0, {"a"}},
      {"x|x", {{{1, 0}}, {{1, 0}}}, 0, {"x", "x*x"}},
      {"a(b)|b", {{{2, 0}, {3, 1}}, {{2, 1}}}, 0, {"a(b)", "b"}},
      {"a*b(c d)", {{{2, 0}, {2, 1}, {3, 2}, {3, 3}}}, 0, {"a*b(c*d)"}},
      {"x*a", {{{2, 0}, {1, 0}}}, 0, {"x*a"}},
  };
  for (const Case &c : cases) {
    LevelsHost host;
    host.run([&] {
      Statements st;
      class_and_cont(st);
      std::vector<zeffspec *> terms;
      for (const auto &t : c.terms) terms.push_back(st.term(t));
      bar_item(st, terms, c.maxorder);
      EXPECT_EQ(c.expected, st.vector_names()) << c.label;
      int32_t chained = 0;
      for (const zeffspec *e = st.state()->chainhead; e != nullptr; e = e->next) ++chained;
      EXPECT_EQ(static_cast<int32_t>(c.expected.size()), chained) << c.label;
    });
    EXPECT_FALSE(host.last_step().failed()) << c.label << "\n" << host.messages();
  }
}

TEST(BarExpansion, RepeatedEffectJoinsTheVectorOnce) {
  LevelsHost host;
  host.run([] {
    Statements st;
    class_and_cont(st);
    bar_item(st, {st.term({{2, 0}, {2, 1}})});
    bar_item(st, {st.term({{2, 1}, {2, 0}})});  // b*a after a*b
    bar_item(st, {st.term({{2, 2}})});
    EXPECT_EQ((std::vector<std::string>{"a*b", "c"}), st.vector_names());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// When the order limit drops an effect, nothing is settled on and nothing joins the vector.
TEST(OrderLimit, DroppedEffectAddsNothing) {
  LevelsHost host;
  host.run([] {
    Statements st;
    class_and_cont(st);
    zeffparse *ep = st.state();
    ep->maxorder = 1;
    ep->cur = st.term({{2, 0}, {2, 1}});
    zeffaction(nullptr, 4, 0, nullptr);  // an effect closed on its own
    EXPECT_EQ(nullptr, ep->cur);
    EXPECT_EQ(0, st.vector_count());

    ep->maxorder = -1;  // a limit no single variable meets
    zeffspec *single = st.term({{2, 2}});
    EXPECT_EQ(0, zeffaddsingle(single, v_c));
    EXPECT_EQ(nullptr, ep->cur);
    EXPECT_EQ(0, st.vector_count());
    EXPECT_EQ(nullptr, ep->chainhead);

    ep->maxorder = 0;
    EXPECT_EQ(1, zeffaddsingle(st.term({{2, 2}}), v_c));
    EXPECT_EQ((std::vector<std::string>{"c"}), st.vector_names());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(EffectNames, ShortenWidestPiecesFirst) {
  LevelsHost host;
  host.run([&] {
    Statements st;
    st.set_list(qrn_slot_class, {v_long1, v_long2, v_a, v_b, v_c, v_d});
    st.set_list(qrn_slot_continuous, {v_x, v_x1});

    // Two names of 30 characters under the limit 40: pieces of 19 and 20 characters.
    zeffspec *e = st.term({{2, 0}, {2, 1}});
    zeffname(e);
    EXPECT_EQ("covariate_with_a_lo*covariate_with_a_lon", name_of(e));

    // a*b(c d=v) style: a nested name, then a name=value pair.
    zeffspec *v = st.term({{2, 2}, {3, 4}});
    zeffaddvar(5, v, zrole_nestv, "lvl             ");
    zeffname(v);
    EXPECT_EQ("a(c d=lvl)", name_of(v));

    zeffspec *none = st.term({});
    zeffname(none);
    EXPECT_EQ("Intercept", name_of(none));

    zeffspec *many = st.term({});
    for (int32_t i = 0; i < 17; ++i) zeffaddvar(0, many, zrole_cont, nullptr);
    zeffname(many);
    EXPECT_EQ("LONGNAME EFFECT", name_of(many));

    zeffspec *resp = st.term({{2, 2}});
    resp->kind = zeff_response;
    zeffname(resp);
    EXPECT_EQ("a*_RESPONSE_", name_of(resp));

    // Under a limit of 3 even the widest names cannot be cut far enough.
    st.state()->namelimit = 3;
    zeffspec *tight = st.term({{2, 2}, {2, 3}, {2, 4}});
    zeffname(tight);
    EXPECT_EQ("LONGNAME EFFECT", name_of(tight));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
  EXPECT_NE(std::string::npos, host.messages().find("WARNING: An effect of 17 pieces")) << host.messages();
  EXPECT_NE(std::string::npos, host.messages().find("WARNING: An effect of 3 pieces")) << host.messages();
}

TEST(EffectTrace, WritesChainSearchAndEffects) {
  LevelsHost host;
  host.run([] {
    Statements st;
    class_and_cont(st);
    st.ctl()->sem = 1;
    bar_item(st, {st.term({{2, 0}}), st.term({{1, 1}})});
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
  const std::string &log = host.log().transcript();
  for (const char *line : {"ADDEFF: Current effect ptr = *efa    = ", "ADDEFF: Search the effect chain:",
                           "    New effect -- add it to the effect chain", "Effect a: ", " Cross vars:    0",
                           " Cont  vars:    1", "x1*a"}) {
    EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
  }
}

}  // namespace

namespace {

// Between actions 16 and 17 the registered variables and the statement's vector are looked
// up in trees; the lists themselves come out as without them.
TEST(LookupTrees, RegistrationsAndVectorAsWithoutTrees) {
  LevelsHost host;
  host.run([] {
    Statements st;
    st.set_list(qrn_slot_class, {v_a, v_b});
    zeffparse *ep = st.state();
    zeffaction(nullptr, 16, 0, nullptr);
    ASSERT_EQ(1, ep->treesactive);
    int32_t entry = -1;
    EXPECT_EQ(zrole_class, zeffvarrole(v_b, 1, &entry, 0));
    EXPECT_EQ(1, entry);
    EXPECT_EQ(zrole_cont, zeffvarrole(v_x, 1, &entry, 0));  // registered in slot 1
    EXPECT_EQ(0, entry);
    EXPECT_EQ(zrole_cont, zeffvarrole(v_x1, 1, &entry, 0));
    EXPECT_EQ(1, entry);
    EXPECT_EQ(zrole_cont, zeffvarrole(v_x, 1, &entry, 0));  // found again, not registered
    EXPECT_EQ(0, entry);
    EXPECT_EQ(2, st.main()->slots[qrn_slot_continuous].n.count);

    // Withdrawing x drops x1 too; registering x1 again gives it entry 0.
    zeffvarused(nullptr, 0, v_x);
    EXPECT_EQ(0, st.main()->slots[qrn_slot_continuous].n.count);
    EXPECT_EQ(zrole_cont, zeffvarrole(v_x1, 1, &entry, 0));
    EXPECT_EQ(0, entry);

    zeffspec *e = st.term({{zrole_class, 0}});
    zeffstmtadd(st.model(), 23, e);
    zeffstmtadd(st.model(), 23, e);
    EXPECT_EQ(1, st.vector_count());
    zeffaction(nullptr, 17, 0, nullptr);
    EXPECT_EQ(0, ep->treesactive);
    EXPECT_EQ(nullptr, ep->treepool);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace

}  // namespace effect_chain_test
