// Usability of an observation for the constructed members of an effect, and the links of
// responses to CLASS variables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "design/readers/obsusable.h"
#include "host/missing.h"

namespace {

// Hand-built design records go through zobsmis, which decides whether the constructed members of
// one effect can be evaluated for the current observation, and through zvarlnk, which points each
// response at the level index of its CLASS variable. The first test compares the result, the bits
// and the effect's mark with a table of cases. The records hold plain pointers to local vectors,
// so those must live until the call returns.
struct Case {
  const char *what;
  int32_t kind;
  // An entry of -1 means the constituent has no level in this observation; 0 is already a real
  // level.
  std::vector<int32_t> levels;  // levidx of the constituents
  std::vector<double> weights;  // contvals of the numeric constituents
  // With allmiss, levels -1, -1, -1 give result 1, bit 0x40 and mark 1; without it, result 0 and
  // bits 0x22. With norm, weights 0.5 and -0.5 fail because they sum to 0; without norm they pass.
  uint8_t allmiss, norm;
  uint32_t bits_in;
  int32_t result;
  uint32_t bits_out;
  uint8_t mark;
};

TEST(ObservationUsability, ConstructedMembers) {
  const double miss = standard_missing();
  const Case cases[] = {
      {"0x20 already set", zcef_multimember, {-1, -1}, {}, 0, 0, 0x20, 0, 0x20, 7},
      {"all without level, allowed", zcef_multimember, {-1, -1, -1}, {}, 1, 0, 0, 1, 0x40, 1},
      {"all without level", zcef_multimember, {-1, -1, -1}, {}, 0, 0, 0, 0, 0x22, 0},
      {"weights summing to 0", zcef_multimember, {0, 1}, {0.5, -0.5}, 0, 1, 0, 0, 0x22, 0},
      {"weights summing to 0, no norm", zcef_multimember, {0, 1}, {0.5, -0.5}, 0, 0, 0, 1, 0, 0},
      {"present constituent with missing weight", zcef_multimember, {-1, 2}, {1.0, miss}, 0, 0, 0, 0, 0x22, 0},
      {"collection without a level", zcef_collection, {0, -1}, {}, 0, 0, 0, 0, 0x22, 0},
      {"collection with a missing number", zcef_collection, {0, 1}, {miss}, 0, 0, 0, 0, 0x22, 0},
      {"spline with its value", zcef_spline, {}, {2.0}, 0, 0, 0x08, 1, 0x08, 0},
      {"polynomial with a missing value", zcef_polynomial, {}, {miss}, 0, 0, 0, 0, 0x22, 0},
      {"lookup without tables", zcef_lookup, {}, {}, 0, 0, 0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<int32_t> cls, num;
    for (size_t j = 0; j < c.levels.size(); ++j) cls.push_back(static_cast<int32_t>(j));
    for (size_t j = 0; j < c.weights.size(); ++j) num.push_back(static_cast<int32_t>(j));
    zcef cef{};
    cef.kind = c.kind;
    cef.ncls = static_cast<int32_t>(cls.size());
    cef.cls = cls.data();
    cef.nnum = static_cast<int32_t>(num.size());
    cef.num = num.data();
    cef.mmallmiss = c.allmiss;
    cef.mmnorm = c.norm;
    int32_t member = 0;
    zeffect effect{};
    effect.ncefm = 1;
    effect.cefm = &member;
    // 7 is a value no other case expects, so the case that enters with 0x20 set shows that the
    // mark was left untouched.
    effect.allmissmark = 7;
    zdesinfo d{};
    d.cefs = &cef;
    d.ncef = 1;
    d.effects = &effect;
    d.neffects = 1;
    std::vector<int32_t> levidx = c.levels;
    std::vector<double> contvals = c.weights;
    zdesctx ctx{};
    ctx.design = &d;
    ctx.levidx = levidx.data();
    ctx.contvals = contvals.data();
    uint32_t bits = c.bits_in;
    EXPECT_EQ(c.result, zobsmis(&bits, &ctx, &d, 0)) << c.what;
    EXPECT_EQ(c.bits_out, bits) << c.what;
    EXPECT_EQ(c.mark, effect.allmissmark) << c.what;
  }
}

TEST(ObservationUsability, ResponsesLinkToTheirClassVariables) {
  qvvardesc a{}, b{}, y1{}, y2{};
  a.varnum = 4;
  b.varnum = 9;
  y1.varnum = 9;
  y2.varnum = 5;
  zclsvar cls[3]{};
  cls[0].desc = &a;
  cls[2].desc = &b;  // cls[1] has no descriptor and never matches
  zdesinfo d{};
  d.nclass = 3;
  d.classes = cls;
  zcontvar resp[3]{};
  resp[0].desc = &y1;
  resp[1].desc = &y2;
  int32_t levidx[3] = {0, 0, 0};
  // The links start non-null, so a nullptr afterwards proves that zvarlnk cleared the entry.
  int32_t *links[3] = {levidx, levidx, levidx};
  zdesctx ctx{};
  ctx.design = &d;
  ctx.nresp = 3;
  ctx.respvars = resp;
  ctx.levidx = levidx;
  ctx.resplevidx = links;
  zvarlnk(&ctx);
  // y1 has number 9, as cls[2] does, so its link is levidx + 2. Number 5 matches no CLASS
  // variable, and resp[2] has no descriptor.
  EXPECT_EQ(&levidx[2], links[0]);
  EXPECT_EQ(nullptr, links[1]);
  EXPECT_EQ(nullptr, links[2]);
}

}  // namespace
