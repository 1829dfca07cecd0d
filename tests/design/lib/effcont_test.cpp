// Effect containment over hand-built designs: every containment rule on a table of effects,
// both comparison modes, constructed members, and the caller's allocator.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "design/constructed/cefopt.h"
#include "design/lib/effcont.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"

namespace {

using design_test::TestDesign;
using Lists = std::vector<std::vector<int32_t>>;

struct Result {
  int32_t rc = 0;
  Lists contained, containers;
};

// zeffcont with lists from the pool (or from allocator), read back as one list per effect.
Result containment(TestDesign &t, int32_t mode, int32_t selector, zcontalloc *allocator = nullptr) {
  const size_t n = static_cast<size_t>(t.design()->neffects);
  std::vector<int32_t> ncontainers(n, 0), ncontained(n, 0);
  std::vector<int32_t *> containers(n, nullptr), contained(n, nullptr);
  zcontreq req{t.ctx(),
               t.pool().pool(),
               allocator,
               allocator == nullptr ? 1 : 0,
               mode,
               selector,
               ncontainers.data(),
               ncontained.data(),
               containers.data(),
               contained.data()};
  Result r;
  r.rc = zeffcont(&req);
  if (r.rc != 0) return r;  // the counts are then partial
  for (size_t k = 0; k < n; ++k) {
    r.contained.emplace_back(contained[k], contained[k] + ncontained[k]);
    r.containers.emplace_back(containers[k], containers[k] + ncontainers[k]);
  }
  return r;
}

// Classes A (0) and B (1), variable x (0): Intercept A B A*B x x*x A*x B*x B(A) A*B*x.
TestDesign &crossings() {
  static std::unique_ptr<TestDesign> t;
  t.reset(new TestDesign({{2}, {3}}, 1,
                         {{},
                          {{}, {0}, {}},
                          {{}, {1}, {}},
                          {{}, {0, 1}, {}},
                          {{0}, {}, {}},
                          {{0, 0}, {}, {}},
                          {{0}, {0}, {}},
                          {{0}, {1}, {}},
                          {{}, {1}, {0}},
                          {{0}, {0, 1}, {}}},
                         0));
  return *t;
}

TEST(EffectContainment, CrossingsNestingsAndContinuousMembers) {
  zuv::test::TestHost host;
  host.run([] {
    const Lists contained{{}, {}, {}, {1, 2}, {}, {4}, {1, 4}, {2, 4}, {1, 2}, {1, 2, 3, 4, 6, 7, 8}};
    const Lists containers{{}, {3, 6, 8, 9}, {3, 7, 8, 9}, {9}, {5, 6, 7, 9}, {}, {9}, {9}, {9}, {}};
    for (int32_t mode : {1, 0}) {  // mode 0 with selector 3 compares as mode 1
      Result r = containment(crossings(), mode, 3);
      EXPECT_EQ(r.rc, 0);
      EXPECT_EQ(r.contained, contained) << mode;
      EXPECT_EQ(r.containers, containers) << mode;
    }
    // Mode 2: effects without CLASS members are never related, so x*x no longer contains x.
    Result c = containment(crossings(), 2, 0);
    EXPECT_EQ(c.contained[5], std::vector<int32_t>{});
    EXPECT_EQ(c.containers[4], (std::vector<int32_t>{6, 7, 9}));
    EXPECT_EQ(c.contained[9], contained[9]);
    // Mode 0 without selector 3 computes nothing.
    Result none = containment(crossings(), 0, 1);
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(none.contained, Lists(10));
    EXPECT_EQ(none.containers, Lists(10));
  });
}

TEST(EffectContainment, PairRelations) {
  // zcontcmp directly on member summaries: order of members, repeats, opposite directions.
  const int32_t a[] = {0}, ab[] = {0, 1}, ba[] = {1, 0}, x[] = {0}, xx[] = {0, 0}, b[] = {1};
  const zeffsum s[] = {
      {1, 0, 0, a, nullptr, nullptr},    // 0 A
      {2, 0, 0, ab, nullptr, nullptr},   // 1 A*B
      {2, 0, 0, ba, nullptr, nullptr},   // 2 B*A
      {0, 1, 0, nullptr, x, nullptr},    // 3 x
      {0, -2, 0, nullptr, xx, nullptr},  // 4 x*x as a rebuilt list
      {1, 1, 0, a, x, nullptr},          // 5 A*x
      {1, 1, 0, b, x, nullptr},          // 6 B*x
      {2, 0, 0, xx, nullptr, nullptr},   // 7 A*A
  };
  struct Case {
    int32_t i, j, want;
  };
  const Case cases[] = {{1, 0, 1},   {0, 1, -1},  {1, 2, 0},   {2, 1, 0}, {4, 3, 1}, {3, 4, -1},
                        {5, 6, 999}, {0, 3, 999}, {5, 4, 999}, {7, 0, 0}, {3, 3, 0}};
  for (const Case &c : cases) EXPECT_EQ(zcontcmp(c.i, c.j, s), c.want) << c.i << " " << c.j;
  EXPECT_EQ(zcontcmpc(4, 3, s), 999);
  EXPECT_EQ(zcontcmpc(3, 3, s), 0);
  EXPECT_EQ(zcontcmpc(1, 0, s), 1);
}

TEST(EffectContainment, RepeatedClassMemberAndNoIntercept) {
  zuv::test::TestHost host;
  host.run([] {
    // Intercept, A, A*A: the same set, so neither contains the other.
    TestDesign rep({{2}}, 0, {{}, {{}, {0}, {}}, {{}, {0, 0}, {}}}, 0);
    Result r = containment(rep, 1, 0);
    EXPECT_EQ(r.contained, Lists(3));
    EXPECT_EQ(r.containers, Lists(3));
    // Without an intercept the first effect takes part.
    TestDesign noint({{2}, {2}}, 0, {{{}, {0}, {}}, {{}, {0, 1}, {}}}, zdes_noint);
    Result n = containment(noint, 1, 0);
    EXPECT_EQ(n.contained, (Lists{{}, {0}}));
    EXPECT_EQ(n.containers, (Lists{{1}, {}}));
  });
}

TEST(EffectContainment, ConstructedMembers) {
  zuv::test::TestHost host;
  host.run([] {
    // Intercept x A*x P Q A*Q S S*S x*P; P and Q polynomials of x (P as the product of its
    // constituents, Q standing for all its terms), S a spline.
    TestDesign t({{2}}, 1, {{}, {{0}, {}, {}}, {{0}, {0}, {}}, {}, {}, {{}, {0}, {}}, {}, {}, {{0}, {}, {}}}, 0);
    int32_t xnum = 0;
    zcefpoly whole{};
    whole.ponename = 1;
    zcef cefs[3]{};
    cefs[0].kind = zcef_polynomial;
    cefs[0].nnum = 1;
    cefs[0].num = &xnum;
    cefs[1] = cefs[0];
    cefs[1].poly = &whole;
    cefs[2].kind = zcef_spline;
    cefs[2].nnum = 1;
    cefs[2].num = &xnum;
    t.design()->ncef = 3;
    t.design()->cefs = cefs;
    int32_t p[] = {0}, q[] = {1}, s[] = {2}, ss[] = {2, 2};
    auto members = [&](int32_t e, int32_t *m, int32_t n) {
      t.effect(e).cefm = m;
      t.effect(e).ncefm = n;
    };
    members(3, p, 1);
    members(4, q, 1);
    members(5, q, 1);
    members(6, s, 1);
    members(7, ss, 2);
    members(8, p, 1);
    Result r = containment(t, 1, 0);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.contained, (Lists{{}, {}, {1, 3}, {}, {}, {4}, {}, {6}, {1, 3}}));
    EXPECT_EQ(r.containers, (Lists{{}, {2, 8}, {}, {2, 8}, {5}, {}, {7}, {}, {}}));
  });
}

struct CountingAlloc : zcontalloc {
  int32_t calls = 0, failat = -1;
  std::vector<std::vector<int32_t>> blocks;
  static void *take(zcontalloc *o, int64_t bytes, int32_t) {
    auto *self = static_cast<CountingAlloc *>(o);
    if (self->calls++ == self->failat) return nullptr;
    self->blocks.emplace_back(static_cast<size_t>(bytes / 4) + 1, -7);
    return self->blocks.back().data();
  }
  CountingAlloc() {
    allocate = &take;
    blocks.reserve(64);
  }
};

TEST(EffectContainment, CallersAllocatorAndFailures) {
  zuv::test::TestHost host;
  host.run([] {
    CountingAlloc alloc;
    Result r = containment(crossings(), 1, 0, &alloc);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(alloc.calls, 13);  // one list per positive count
    EXPECT_EQ(r.contained[9], (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8}));
    CountingAlloc failing;
    failing.failat = 2;
    EXPECT_EQ(containment(crossings(), 1, 0, &failing).rc, -2);
    TestDesign empty({}, 0, {}, 0);
    EXPECT_EQ(containment(empty, 1, 0).rc, -2);
  });
}

}  // namespace
