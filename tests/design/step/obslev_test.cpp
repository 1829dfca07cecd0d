// The current observation of a design pass: level indexes, usability bits, standardised
// values, per-effect products and observed rows, fed by a fetch of the test's own.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "design/step/obslev.h"
#include "host/missing.h"
#include "tests/design/design_fixture.h"

namespace {

using design_test::ClassSpec;
using design_test::EffectSpec;
using design_test::TestDesign;

// What the fetch hands out: continuous values, formatted CLASS texts, responses, weight, FREQ.
struct Obs {
  Obs(std::vector<double> values = {}, std::vector<std::string> texts = {}, std::vector<double> responses = {},
      double weight = 1.0, double freq = 1.0)
      : z(std::move(values)), c(std::move(texts)), y(std::move(responses)), w(weight), f(freq) {}
  std::vector<double> z;
  std::vector<std::string> c;
  std::vector<double> y;
  double w, f;
};

int32_t fetch(zdesctx *ctx, const char *letters, ...) {
  const Obs &o = *static_cast<const Obs *>(ctx->owner);
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; *p != '\0'; ++p) {
    if (*p == 'c') {
      char **out = va_arg(ap, char **);
      for (size_t i = 0; i < o.c.size(); ++i) {
        const int32_t width = ctx->design->classes[i].width;
        std::memset(out[i], ' ', static_cast<size_t>(width));
        std::memcpy(out[i], o.c[i].data(), std::min(o.c[i].size(), static_cast<size_t>(width)));
      }
      continue;
    }
    double *out = va_arg(ap, double *);
    if (out == nullptr) continue;
    if (*p == 'z') std::copy(o.z.begin(), o.z.end(), out);
    if (*p == 'y') std::copy(o.y.begin(), o.y.end(), out);
    if (*p == 'w') *out = o.w;
    if (*p == 'f') *out = o.f;
  }
  va_end(ap);
  return 1;
}

ClassSpec abc(int32_t ref = 2) {
  ClassSpec s(3, zpar_eff, ref);
  s.texts = {"a", "b", "c"};
  return s;
}

struct Case {
  TestDesign d;
  Obs obs;
  Case(std::vector<ClassSpec> classes, int32_t nvars, std::vector<EffectSpec> effects, uint8_t flags = zdes_fullrank)
      : d(std::move(classes), nvars, std::move(effects), flags) {
    d.ctx()->fetch = fetch;
    d.ctx()->owner = &obs;
    for (int32_t i = 0; i < nvars; ++i) d.set_range(i, 0.0, 1.0);
  }
  uint32_t run(double *y = nullptr, bool weights = false) {
    double w = 0, f = 0;
    return zobslev(d.ctx(), y, weights ? &w : nullptr, weights ? &f : nullptr);
  }
};

TEST(ObservationLevels, LevelsFoundAndValuesStandardised) {
  Case c({abc(), abc()}, 2, {{}, {{}, {0}, {}}, {{0, 1}, {1}, {}}});
  c.d.set_range(0, 10.0, 4.0);
  c.d.set_range(1, 0.0, 0.0);  // a constant variable standardises to 0
  c.obs = {{12.0, 7.0}, {"c", "b"}};
  EXPECT_EQ(c.run(), 0u);
  EXPECT_EQ(c.d.ctx()->levidx[0], 2);
  EXPECT_EQ(c.d.ctx()->levidx[1], 1);
  EXPECT_EQ(c.d.ctx()->contvals[0], 0.5);
  EXPECT_EQ(c.d.ctx()->contvals[1], 0.0);
  EXPECT_EQ(c.d.design()->effobs[0].product, 1.0);
  EXPECT_EQ(c.d.design()->effobs[2].product, 0.0);

  c.d.design()->flags |= zdes_nostd;
  EXPECT_EQ(c.run(), 0u);
  EXPECT_EQ(c.d.ctx()->contvals[0], 12.0);
  EXPECT_EQ(c.d.ctx()->contvals[1], 7.0);
  EXPECT_EQ(c.d.design()->effobs[2].product, 84.0);
}

TEST(ObservationLevels, ValuesWithoutLevel) {
  // B is in no effect: without constructed effects its new value still marks the row missing.
  Case unused({abc(), abc()}, 0, {{}, {{}, {0}, {}}});
  unused.obs = {{}, {"a", "z"}};
  EXPECT_EQ(unused.run(), 0x0Au);
  EXPECT_EQ(unused.d.ctx()->levidx[1], -1);
  // A variable the full-rank model uses cannot be coded.
  Case used({abc(), abc()}, 0, {{}, {{}, {0}, {}}});
  used.obs = {{}, {"q", "a"}};
  EXPECT_EQ(used.run(), 0x2Au);
  ASSERT_NE(used.d.design()->usemask, nullptr);
  EXPECT_EQ(std::string(used.d.design()->usemask, 2), "10");

  // With constructed effects, an observation every effect can use keeps only 0x08.
  Case withcef({abc(), abc()}, 0, {{}, {{}, {0}, {}}});
  zcef poly{};
  poly.kind = zcef_polynomial;
  poly.ncols = 1;
  int32_t member = 0;
  withcef.d.design()->ncef = 1;
  withcef.d.design()->cefs = &poly;
  withcef.d.effect(1).ncefm = 1;
  withcef.d.effect(1).cefm = &member;
  withcef.obs = {{}, {"a", "z"}};
  EXPECT_EQ(withcef.run(), 0x08u);
  withcef.obs = {{}, {"z", "a"}};  // the effect's own member has no level
  EXPECT_EQ(withcef.run(), 0x2Au);
}

TEST(ObservationLevels, ResponsesAndFilter) {
  Case c({abc(), abc()}, 0, {{}, {{}, {0}, {}}});
  zcontvar resp{};
  resp.desc = c.d.design()->classes[1].desc;
  int32_t *slot = &c.d.ctx()->levidx[1];
  c.d.ctx()->nresp = 1;
  c.d.ctx()->respvars = &resp;
  c.d.ctx()->resplevidx = &slot;
  c.obs = {{}, {"a", "z"}, {0.0}};
  EXPECT_EQ(c.run(), 0x04u);  // a CLASS response without level
  double y = 0.0;
  c.obs = {{}, {"a", "b"}, {std::nan("")}};
  EXPECT_EQ(c.run(&y), 0x04u);  // a numeric response that is NaN
  c.obs.y = {0.5};
  EXPECT_EQ(c.run(&y), 0u);

  // A filter that does not ask for B: its new value changes nothing and stays without level.
  Case f({abc(), abc()}, 0, {{}, {{}, {0}, {}}});
  f.d.ctx()->filter = [](int32_t *needs, void *) -> int32_t {
    needs[0] = 1;
    return 1;
  };
  f.obs = {{}, {"b", "z"}};
  EXPECT_EQ(f.run(), 0u);
  EXPECT_EQ(f.d.ctx()->levidx[1], -1);
  f.obs = {{}, {"z", "a"}};
  EXPECT_EQ(f.run(), 0x2Au);
  EXPECT_EQ(f.d.pool().live(), 1);  // the mask stays; every filter array went back
}

TEST(ObservationLevels, WeightsAndFrequencies) {
  struct W {
    double w, f;
    uint8_t flags2;
    uint32_t bits;
  };
  const W cases[] = {
      {1.0, 1.0, 0, 0},
      {0.0, 1.0, 0, 0x01},
      {0.0, 1.0, zdes_zerowgt, 0},
      {-1.0, 1.0, zdes_zerowgt, 0x01},
      {1.0, 0.0, 0, 0x01},
      {standard_missing(), 1.0, zdes_zerowgt, 0x01},
      {1.0, -2.0, zdes_zerowgt, 0x01},
  };
  for (const W &w : cases) {
    Case c({abc()}, 0, {{}, {{}, {0}, {}}});
    zcontvar wv{}, fv{};
    c.d.ctx()->wgtvars = &wv;
    c.d.ctx()->nwgt = 1;
    c.d.ctx()->freqvar = &fv;
    c.d.design()->flags2 = w.flags2;
    c.obs = {{}, {"a"}, {}, w.w, w.f};
    EXPECT_EQ(c.run(nullptr, true), w.bits) << w.w << " " << w.f << " " << int(w.flags2);
    EXPECT_EQ(c.run(nullptr, false), 0u);  // not asked for: not tested
  }
}

TEST(ObservationLevels, MissingAndOverflowingProducts) {
  Case c({abc()}, 2, {{}, {{0}, {0}, {}}, {{0, 1}, {}, {}}});
  c.obs = {{standard_missing(), 1.0}, {"a"}};
  EXPECT_EQ(c.run(), 0x32u);
  EXPECT_TRUE(is_missing(c.d.design()->effobs[1].product));
  c.obs = {{1e300, 1e300}, {"a"}};
  EXPECT_EQ(c.run(), 0x20u);  // the product overflows to infinity
  EXPECT_TRUE(std::isinf(c.d.design()->effobs[2].product));
}

TEST(ObservationLevels, ObservedRowsWithoutFullRank) {
  Case c({abc(), abc()}, 1, {{}, {{0}, {}, {}}, {{}, {0, 1}, {}}}, 0);
  std::vector<int32_t> table = {0, 0, 1, 2, 2, 1};  // (a, a), (b, c), (c, b)
  zeffect &e = c.d.effect(2);
  e.usedtab = table.data();
  e.nused = 3;
  e.ncols = 3;
  c.obs = {{0.5}, {"b", "c"}};
  EXPECT_EQ(c.run(), 0u);
  EXPECT_EQ(c.d.design()->effobs[0].combo, 0);
  EXPECT_EQ(c.d.design()->effobs[1].combo, 0);
  EXPECT_EQ(c.d.design()->effobs[2].combo, 1);
  c.obs = {{0.5}, {"b", "b"}};  // not observed
  EXPECT_EQ(c.run(), 0x22u);
  EXPECT_EQ(c.d.design()->effobs[2].combo, 3);
  e.usedtab = nullptr;
  EXPECT_EQ(c.run(), 0u);
  EXPECT_EQ(c.d.design()->effobs[2].combo, -1);
}

}  // namespace
