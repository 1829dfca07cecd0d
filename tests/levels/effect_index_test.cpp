// The hash index of the effect chain finds what a walk of the chain finds, and bars expand to
// the same effects whether the index or the walk (under the trace) does the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levels/effindex.h"
#include "levels/effparse.h"
#include "statement_names.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace effect_index_test {

namespace {

using levels_test::LevelsHost;
using levels_test::Statements;
using namespace levels_test;  // variable numbers

using Members = std::vector<std::pair<int32_t, int32_t>>;

void class_and_cont(Statements &st) {
  st.set_list(qrn_slot_class, {v_a, v_b, v_c, v_d});
  st.set_list(qrn_slot_continuous, {v_x, v_x1});
}

void bar_item(Statements &st, const std::vector<Members> &terms) {
  zeffparse *ep = st.state();
  ep->termhead = nullptr;
  ep->termtail = &ep->termhead;
  for (const Members &m : terms) {
    zeffspec *t = st.term(m);
    t->next = nullptr;
    *ep->termtail = t;
    ep->termtail = &t->next;
  }
  ep->listforms[zform_bar] = static_cast<int32_t>(terms.size()) - 1;
  ep->maxorder = 0;
  ASSERT_EQ(0, AddBarEffects());
}

// The first chain effect equal to e and its place, as the walk of ADDEFF finds them.
const zeffspec *walk(const zeffspec *head, const zeffspec *e, double *position) {
  *position = 0;
  for (const zeffspec *c = head; c != nullptr; c = c->next, *position += 1) {
    int32_t order = 0;
    zeffcmp(e, c, 0, &order);
    if (order == 0) return c;
  }
  return nullptr;
}

TEST(ChainIndex, FindsWhatTheWalkFinds) {
  struct Case {
    const char *label;
    Members members;
    int32_t kind;
    bool found;
  };
  const std::vector<Case> cases = {
      {"a", {{2, 0}}, zeff_plain, true},
      {"b*a is a*b", {{2, 1}, {2, 0}}, zeff_plain, true},
      {"a*b*c", {{2, 0}, {2, 1}, {2, 2}}, zeff_plain, true},
      {"x1*a", {{2, 0}, {1, 1}}, zeff_plain, true},
      {"x*x1 is not in it", {{1, 0}, {1, 1}}, zeff_plain, false},
      {"d is not in it", {{2, 3}}, zeff_plain, false},
      {"a of another kind", {{2, 0}}, zeff_respctx, false},
      {"a(b) is not a*b", {{2, 0}, {3, 1}}, zeff_plain, false},
  };
  LevelsHost host;
  host.run([&] {
    Statements st;
    class_and_cont(st);
    bar_item(st, {{{2, 0}}, {{2, 1}}, {{2, 2}}, {{1, 1}}});
    zeffparse *ep = st.state();
    void *fresh = nullptr;  // made from the whole chain at once
    for (const Case &c : cases) {
      zeffspec *probe = st.term(c.members);
      probe->kind = c.kind;
      double at_walk = -1, at_index = -1, at_fresh = -1;
      const zeffspec *by_walk = walk(ep->chainhead, probe, &at_walk);
      EXPECT_EQ(c.found, by_walk != nullptr) << c.label;
      EXPECT_EQ(by_walk, zeffindexfind(&ep->chainindex, ep->chainhead, probe, &at_index)) << c.label;
      EXPECT_EQ(by_walk, zeffindexfind(&fresh, ep->chainhead, probe, &at_fresh)) << c.label;
      EXPECT_EQ(at_walk, at_index) << c.label;
      EXPECT_EQ(at_walk, at_fresh) << c.label;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ChainIndex, BarsExpandAsUnderTheWalk) {
  const std::vector<std::vector<Members>> items = {
      {{{2, 0}}, {{2, 1}}, {{2, 2}}, {{2, 3}}, {{1, 0}}, {{1, 1}}},
      {{{2, 0}}, {{2, 1}}, {{2, 0}}},
      {{{2, 0}, {2, 1}}, {{2, 1}}, {{2, 2}}, {{1, 0}}, {{1, 0}}},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    std::vector<std::string> names[2];
    for (int32_t sem = 0; sem < 2; ++sem) {
      LevelsHost host;
      host.run([&] {
        Statements st;
        class_and_cont(st);
        st.ctl()->sem = sem;
        bar_item(st, items[i]);
        bar_item(st, items[i]);  // every effect again: each a duplicate
        names[sem] = st.vector_names();
      });
      EXPECT_FALSE(host.last_step().failed()) << i << "\n" << host.messages();
    }
    EXPECT_EQ(names[1], names[0]) << "item " << i;
    if (i == 0) {
      EXPECT_EQ(63u, names[0].size());  // every crossing of six terms once
    }
  }
}

}  // namespace

}  // namespace effect_index_test
