// Lookup EFFECT statements through zdesign and a preparation pass over small data sets read
// by the default readers: the record the statement makes (keys, column and value variables,
// the selector of a second table, the first column level), the tables the data pass builds
// from it, and the CLASS entries the in-use mask marks for a lookup member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/constructed/ceflookup.h"
#include "design/step/desprep.h"
#include "design/step/desrow.h"
#include "design/step/obslev.h"
#include "host/missing.h"
#include "statement_names.h"
#include "tests/design/constructed/cef_fixture.h"
#include "tests/support/effect_fixture.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/step.h"

namespace cef_lookup_test {

namespace {

using levels_test::EffectStmt;
using levels_test::LevelsHost;
using levels_test::Statements;

void *open(const char *member) {
  std::string why;
  void *ds = zuv::data::open_input("LEVELS", member, &why);
  EXPECT_NE(nullptr, ds) << member << ": " << why;
  return ds;
}

// The design of one lookup statement over a data set, with one model effect of the lookup,
// prepared by zdesprep. The value variable is the step's CLASS variable.
struct Prepared {
  Prepared(Statements &st, void *ds, int32_t value, EffectStmt &lookup, int32_t response = 0, bool names = false) {
    st.set_list(qrn_slot_class, {value});
    st.model()->next = lookup.node();
    d.widthrule = -1;
    result = zdesign(&d, ds, -1, qrn_slot_class, st.main(), -1, 0, 0);
    if (result != 0 || d.ncef != 1) return;
    d.flags = zdes_fullrank | zdes_noint | (names ? 0 : zdes_nonames);
    effect.ncefm = 1;
    effect.cefm = &member;
    effect.design = &d;
    d.neffects = 1;
    d.effects = &effect;
    d.effobs = &obs;
    src.dataset = ds;
    src.pool = qrn_host->hostpool;
    ctx.src = &src;
    ctx.design = &d;
    if (response > 0) {
      qvvarinfo(ds, response, &resp.desc);
      ctx.nresp = 1;
      ctx.respvars = &resp;
    }
    result = zdesprep(&ctx);
  }
  zceflkp &record() { return *static_cast<zceflkp *>(d.cefs[0].lookup); }
  std::string name(int32_t entry) const {
    return std::string(d.classes[entry].desc->name, static_cast<size_t>(d.classes[entry].desc->namelen));
  }

  zdesinfo d{};
  zeffect effect{};
  int32_t member = 0;
  zeffobs obs{};
  zdssrc src{};
  zdesctx ctx{};
  zcontvar resp{};
  int32_t result = -1;
};

std::vector<int32_t> cells(const zlkpmap &m, int32_t width) {
  if (m.entries == nullptr) return {};
  return std::vector<int32_t>(m.entries, m.entries + m.nrows * width);
}

TEST(CefLookup, OneKeyTableFromTheStatement) {
  LevelsHost host;
  host.run([] {
    // key, col, val: (a, x, q) and (b, y, p).
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1}).vars(24, {2});
    Prepared p(st, open("LOOKUP1"), 3, lk, 0, true);
    ASSERT_EQ(0, p.result);
    zceflkp &r = p.record();
    ASSERT_EQ(1, r.nkeys);
    EXPECT_EQ("key", p.name(r.keys[0]));
    EXPECT_EQ("col", p.name(r.colvar));
    EXPECT_EQ("val", p.name(r.valuevar));
    EXPECT_EQ(0, r.leveloff);
    EXPECT_EQ(nullptr, r.alt);
    EXPECT_EQ(0, p.d.nlookup);  // one key and no selector: the rows are the key's levels
    EXPECT_EQ(2, r.main.nrows);
    EXPECT_EQ((std::vector<int32_t>{2, 0, 0, 1}), cells(r.main, r.rowwidth));
    EXPECT_EQ(1, p.d.haslookup);
    EXPECT_EQ(1, p.d.cefs[0].ncols);  // val's levels less one, in the full-rank coding
    // The column is named by the effect and the value level it stands for.
    ASSERT_NE(nullptr, p.d.colnames);
    EXPECT_EQ("lookp", std::string(p.d.colnames[0]));
    EXPECT_EQ("look p", std::string(p.d.collabels[0]));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(CefLookup, AnObservationWithoutACellCannotUseTheEffect) {
  LevelsHost host;
  host.run([] {
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1}).vars(24, {2});
    Prepared p(st, open("LOOKUP1"), 3, lk);
    ASSERT_EQ(0, p.result);
    zceflkp &r = p.record();
    p.ctx.rewind(&p.ctx);
    ASSERT_NE(0, p.ctx.next(&p.ctx));
    // (a, x) holds q: the effect can use the observation.
    EXPECT_EQ(0u, zobslev(&p.ctx, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, r.curlevel);
    // With the cell emptied the lookup finds no level and the effect cannot code it.
    r.main.entries[0] = 0;
    EXPECT_EQ(zobs_missing | zobs_nocode, zobslev(&p.ctx, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, r.curlevel);
    // The row has the coding of the level found, or missing values without one; a design
    // without cells (read through request blocks) gives missing values too.
    r.main.entries[0] = 2;
    zobslev(&p.ctx, nullptr, nullptr, nullptr);
    std::vector<double> row(1, -9);
    zdesrow(&p.ctx, p.ctx.contvals, p.ctx.levidx, row.data());
    EXPECT_EQ(-1, row[0]);  // q, the last level, is the reference of the effect coding
    r.main.entries = nullptr;
    p.d.haslookup = 0;
    zdesrow(&p.ctx, p.ctx.contvals, p.ctx.levidx, row.data());
    EXPECT_TRUE(is_missing(row[0]));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(CefLookup, TwoKeysAreNumberedInKeyOrder) {
  LevelsHost host;
  host.run([] {
    // k1, col, val, k2: keys (1, 0), (0, 2), (0, 2), (1, 1).
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1, 4}).vars(24, {2});
    Prepared p(st, open("LOOKUP2"), 3, lk);
    ASSERT_EQ(0, p.result);
    zceflkp &r = p.record();
    ASSERT_EQ(1, p.d.nlookup);
    EXPECT_EQ(&r, p.d.lookups[0]);
    ASSERT_EQ(2, r.nkeys);
    EXPECT_EQ("k1", p.name(r.keys[0]));
    EXPECT_EQ("k2", p.name(r.keys[1]));
    // Rows (0, 2), (1, 0), (1, 1), as the data-pass test of the same observations has them.
    EXPECT_EQ(3, r.main.nrows);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 1, 0, 2, 0}), cells(r.main, r.rowwidth));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(CefLookup, SecondListNamesTheSelectorOfASecondTable) {
  LevelsHost host;
  host.run([] {
    // key, col, val, sel, y: (a, x, q, 1, 1), (b, y, p, 2, 2), (a, x, p, 0, .), (b, x, q, 0, .).
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1}).vars(24, {2}).vars(25, {4});
    Prepared p(st, open("LOOKUP3"), 3, lk, 5);
    ASSERT_EQ(0, p.result) << p.result;
    zceflkp &r = p.record();
    ASSERT_EQ(1, p.d.nlookup);
    ASSERT_NE(nullptr, r.alt);
    ASSERT_GE(r.selector, 0);
    EXPECT_EQ(std::string("sel"), std::string(p.d.vars[r.selector].desc->name, 3));
    EXPECT_EQ((std::vector<int32_t>{2, 0, 0, 1}), cells(r.main, r.rowwidth));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 0}), cells(*r.alt, r.rowwidth));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(CefLookup, LookupNumberIsTheFirstColumnLevelWithCells) {
  LevelsHost host;
  host.run([] {
    // With lookup number 2 only col's second level y has cells: (b, y) holds p.
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1}).vars(24, {2}).number(22, 2);
    Prepared p(st, open("LOOKUP1"), 3, lk);
    ASSERT_EQ(0, p.result);
    zceflkp &r = p.record();
    EXPECT_EQ(1, r.leveloff);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 0}), cells(r.main, r.rowwidth));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(CefLookup, CharacterSelectorIsRefused) {
  LevelsHost host;
  host.run([] {
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1}).vars(24, {2}).vars(25, {2});
    Prepared p(st, open("LOOKUP3"), 3, lk);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(1012, p.d.severity);
  });
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: Variable col is character")) << host.messages();
}

TEST(CefLookup, InUseMaskMarksKeysAndColumnVariable) {
  LevelsHost host;
  host.run([] {
    Statements st;
    EffectStmt lk("look", zcef_lookup);
    lk.vars(3, {3}).vars(23, {1, 4}).vars(24, {2});
    Prepared p(st, open("LOOKUP2"), 3, lk);
    ASSERT_EQ(0, p.result);
    // A value without a level in the full-rank coding makes the mask: the second observation's
    // q, once the value variable keeps only its first level.
    p.d.classes[p.record().valuevar].nlevels = 1;
    p.d.usemask = nullptr;
    p.ctx.rewind(&p.ctx);
    ASSERT_NE(0, p.ctx.next(&p.ctx));
    ASSERT_NE(0, p.ctx.next(&p.ctx));
    EXPECT_NE(0u, zobslev(&p.ctx, nullptr, nullptr, nullptr) & zobs_newlev);
    ASSERT_NE(nullptr, p.d.usemask);
    std::string mask(p.d.usemask, static_cast<size_t>(p.d.nclass));
    std::string expected(static_cast<size_t>(p.d.nclass), '0');
    expected[static_cast<size_t>(p.record().valuevar)] = '1';
    expected[static_cast<size_t>(p.record().colvar)] = '1';
    for (int32_t k = 0; k < 2; ++k) expected[static_cast<size_t>(p.record().keys[k])] = '1';
    EXPECT_EQ(expected, mask);
    EXPECT_EQ("1111", mask);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace

}  // namespace cef_lookup_test
