// The observed level-combination scan of the preparation pass over LEVELS.COMBOS against R's
// unique() + order() of the same keys (fixtures/levels/make_combos.R), serial and threaded.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/services.h"
#include "design/step/desprep.h"
#include "levels/clswidth.h"
#include "levels/levthr.h"
#include "tests/support/levels_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/step.h"
#include "zuv/threads/thread_state.h"

namespace combscan_test {

namespace {

std::map<std::string, std::vector<int32_t>> expected() {
  std::map<std::string, std::vector<int32_t>> out;
  std::ifstream in(zuv::test::source_path("tests/fixtures/levels/combos_expected.csv"));
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string name, v;
    std::getline(s, name, ',');
    while (std::getline(s, v, ',')) out[name].push_back(std::stoi(v));
  }
  return out;
}

struct Members {
  std::vector<int32_t> cross, nest, cont;
};

// CLASS a, b, c; continuous x; weight w. Effects by their members.
struct Scan {
  zdssrc src{};
  zdesinfo d{};
  zclsvar cls[3]{};
  zcontvar x{}, w{};
  std::vector<zeffect> effects;
  std::vector<zeffobs> obs;
  std::vector<std::vector<int32_t>> lists;
  zdesctx ctx{};
  zthrpool threads{};

  Scan(const std::vector<Members> &model, uint8_t flags2 = 0) {
    std::string why;
    void *ds = zuv::data::open_input("LEVELS", "COMBOS", &why);
    EXPECT_NE(ds, nullptr) << why;
    const int32_t varnums[] = {2, 3, 4};
    for (int k = 0; k < 3; ++k) {
      qvvarinfo(ds, varnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = 'U';
      cls[k].ref = zref_last;
    }
    qvvarinfo(ds, 6, &x.desc);
    qvvarinfo(ds, 5, &w.desc);
    d.nclass = 3;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.flags = zdes_nonames;
    d.flags2 = flags2;
    // As the design record is built: every entry 'U', resolved to the default M; the widths
    // above come from rule -1.
    d.deforder = 'M';
    d.widthrule = -1;
    effects.resize(model.size());
    obs.resize(model.size());
    lists.reserve(3 * model.size());
    for (size_t e = 0; e < model.size(); ++e) {
      zeffect &f = effects[e];
      lists.push_back(model[e].cross);
      lists.back().insert(lists.back().end(), model[e].nest.begin(), model[e].nest.end());
      f.clsm = f.cross = lists.back().data();
      f.ncross = static_cast<int32_t>(model[e].cross.size());
      f.nest = f.cross + f.ncross;
      f.nnest = static_cast<int32_t>(model[e].nest.size());
      f.nclsm = f.ncross + f.nnest;
      lists.push_back(model[e].cont);
      f.cont = lists.back().data();
      f.ncont = static_cast<int32_t>(model[e].cont.size());
    }
    d.neffects = static_cast<int32_t>(effects.size());
    d.effects = effects.data();
    d.effobs = obs.data();
    src.dataset = ds;
    src.pool = qrn_host->hostpool;
    ctx.src = &src;
    ctx.design = &d;
    ctx.wgtvars = &w;
    ctx.nwgt = 1;
  }
  std::vector<int32_t> table(int32_t e) const {
    const zeffect &f = effects[e];
    if (f.usedtab == nullptr) return {};
    return std::vector<int32_t>(f.usedtab, f.usedtab + static_cast<size_t>(f.nused) * f.nclsm);
  }
};

// Intercept, a, a*b, b(a), b*c, x.
const std::vector<Members> kModel = {{{}, {}, {}},   {{0}, {}, {}},    {{0, 1}, {}, {}},
                                     {{1}, {0}, {}}, {{1, 2}, {}, {}}, {{}, {}, {0}}};

TEST(CombinationScan, ObservedTablesEqualUniqueAndOrderInR) {
  const auto want = expected();
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "serial");
    design_test::LevelsLibraryHost host;
    host.session().set_macro("_testthreadzlev", threaded ? "1" : "0");
    host.run([&] {
      Scan s(kModel);
      // Two workers, two rows per buffer.
      s.threads.nthreads = 2;
      s.threads.perblock = 2;
      s.ctx.scanstate = &s.threads;
      ASSERT_EQ(zdesprep(&s.ctx), 0);
      EXPECT_EQ(threaded ? 4 : 0, zuv::threads::thread_state().workers_asked());
      EXPECT_EQ(s.table(1), want.at("A"));
      EXPECT_EQ(s.table(2), want.at("AxB"));
      EXPECT_EQ(s.table(3), want.at("BinA"));
      EXPECT_EQ(s.table(4), want.at("BxC"));
      EXPECT_EQ(s.effects[2].nused, 5);
      EXPECT_EQ(s.effects[0].nused, 1);
      EXPECT_EQ(s.effects[5].nused, 1);
      EXPECT_EQ(s.effects[0].usedtab, nullptr);
      // One column per observed combination.
      EXPECT_EQ(s.effects[2].ncols, 5);
      EXPECT_EQ(s.effects[4].ncols, 5);
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

TEST(CombinationScan, IncompleteObservationsKeptPerEffect) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "serial");
    design_test::LevelsLibraryHost host;
    host.session().set_macro("_testthreadzlev", threaded ? "1" : "0");
    host.run([&] {
      // Kept in: row 8 (no a) still counts for b*c, giving (v, 1) a second time, and rows 6, 7
      // and 9 (bad weight or missing x) add (r, u), (q, u) and (r, v) as combinations of a*b.
      Scan s(kModel, zdes_clsmiss);
      s.threads.nthreads = 3;
      s.threads.perblock = 1;
      s.ctx.scanstate = &s.threads;
      ASSERT_EQ(zdesprep(&s.ctx), 0);
      EXPECT_EQ(threaded ? 6 : 0, zuv::threads::thread_state().workers_asked());
      EXPECT_EQ(s.table(2), (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1}));
      EXPECT_EQ(s.effects[1].nused, 3);  // no row with a missing a
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

TEST(CombinationScan, WithoutResponseLinkTheWeightIsNotTested) {
  design_test::LevelsLibraryHost host;
  host.run([&] {
    // Rows 6 (no weight) and 7 (weight 0) count now. Their (a, b) are seen elsewhere, so a*b
    // keeps its table; c*a gains (2, r) and (5, q), which only they have.
    std::vector<Members> model = kModel;
    model.push_back({{2, 0}, {}, {}});
    Scan with(model), without(model);
    without.d.flags |= zdes_noresplink;
    ASSERT_EQ(zdesprep(&with.ctx), 0);
    ASSERT_EQ(zdesprep(&without.ctx), 0);
    EXPECT_EQ(without.table(2), with.table(2));
    EXPECT_EQ(with.effects[6].nused, 5);
    EXPECT_EQ(without.effects[6].nused, 7);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace

}  // namespace combscan_test
