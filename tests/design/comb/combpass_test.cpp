// The threaded observed-combination scan against the serial one, through the preparation
// pass: the same tables over thread counts and buffer sizes, also when observations with
// missing values are kept; injected worker faults reach their messages and leave no
// combination; a set-up that cannot finish scans serially; nothing of the pass is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/comb/combthread.h"
#include "design/lib/desfree.h"
#include "design/step/desprep.h"
#include "levels/clswidth.h"
#include "levels/levthr.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"
#include "zuv/threads/thread_state.h"

namespace combpass_test {

namespace {

using zuv::test::TempFolder;

// Seeded rows: a (character, length 2), b (format 4.0, so 1.8 and 2.2 are one level), c
// (numeric with missing values), x (continuous, sometimes missing), w (weight: zeros and
// missing values), d (character, length 4, so a's values are looked up blank-padded). a*b*c
// has far more than the 50 keys of one node block; (a, d) = (p, gggg) comes only with a
// missing x.
void write_rows(const std::string &dir, const std::string &member, int32_t n, bool c_missing = false) {
  std::ofstream csv(dir + "/" + member + ".csv");
  csv << "id,a,b,c,x,w,d\n";
  uint32_t s = 20261215u;
  auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 16) & 0x7fff; };
  const char *as[] = {"p", "q", "rr", "s", "tt", "u"};
  const char *bs[] = {"1.8", "2.2", "3", "-4", "5", "6", "7", "8"};
  const char *ws[] = {"1", "2", "0", "", "0.5", "3", "1", "1"};
  const char *ds[] = {"dd", "e", "fff", "gggg"};
  for (int32_t i = 1; i <= n; ++i) {
    const uint32_t a = next() % 6, d = next() % 4;
    csv << i << "," << as[a] << "," << bs[next() % 8] << ",";
    const uint32_t c = next() % 6;
    if (c != 0 && !c_missing) csv << c;
    csv << ",";
    if (next() % 9 != 0 && !(a == 0 && d == 3)) csv << (next() % 1000) / 10.0;
    csv << "," << ws[next() % 8] << "," << ds[d] << "\n";
  }
  std::ofstream(dir + "/" + member + ".json")
      << R"({"variables": {"a": {"length": 2}, "b": {"format": "4.0"}, "d": {"length": 4}}})";
}

// Values that the levelization never sees but that format to a level it made: b 2.4 and 1.6
// show as 2 like 1.8, d ddyy and eezz (format $2.) as dd and ee. Rows 3 and 5 lack c, so the
// levelization skips them unless missing values are kept; rows 6 and 7 (x >= 50) are the ones
// the filter rejects. Each brings a combination of a*b or d*a that no other row has.
void write_unseen_values(const std::string &dir) {
  std::ofstream(dir + "/unseen.csv") << "id,a,b,c,x,w,d\n"
                                        "1,p,1.8,1,10,1,ddxx\n"
                                        "2,q,3,1,20,1,eexx\n"
                                        "3,q,2.4,,30,1,eexx\n"
                                        "4,rr,3,2,40,1,ffxx\n"
                                        "5,rr,3,,45,1,ddyy\n"
                                        "6,rr,1.6,1,95,1,ffxx\n"
                                        "7,p,3,1,96,1,eezz\n";
  std::ofstream(dir + "/unseen.json")
      << R"({"variables": {"a": {"length": 2}, "b": {"format": "4.0"}, "d": {"length": 4, "format": "$2."}}})";
}

// Rejects the observations with x of 50 or more; filterdata is the design context.
int32_t reject_large_x(int32_t *needs, void *data) {
  auto *ctx = static_cast<zdesctx *>(data);
  double x = 0.0;
  ctx->fetch(ctx, "z", &x);
  for (int32_t i = 0; i < ctx->design->nclass; ++i) needs[i] = 1;
  return x >= 50.0 ? 0 : 1;
}

// Takes every observation but needs d only below x = 40: rows 4 to 7 leave it out.
int32_t d_below_40(int32_t *needs, void *data) {
  auto *ctx = static_cast<zdesctx *>(data);
  double x = 0.0;
  ctx->fetch(ctx, "z", &x);
  for (int32_t i = 0; i < ctx->design->nclass; ++i) needs[i] = i != 3 || x < 40.0 ? 1 : 0;
  return 1;
}

struct Members {
  std::vector<int32_t> cross, nest, cont, cef = {};
};

// Intercept, a, a*b, b(a), a*b*c, c*x, x, d*a.
const std::vector<Members> kModel = {{{}, {}, {}},        {{0}, {}, {}},  {{0, 1}, {}, {}}, {{1}, {0}, {}},
                                     {{0, 1, 2}, {}, {}}, {{2}, {}, {0}}, {{}, {}, {0}},    {{3, 0}, {}, {}}};

struct Plan {
  bool threaded = false;
  int32_t threads = 0;   // preset thread count; 0 asks the options
  int32_t perblock = 0;  // preset rows per buffer
  uint8_t flags2 = 0;
  bool fullrank = false;
  const std::vector<Members> *model = &kModel;
  bool multimember = false;  // constructed effect 0: a multimember effect of a and d
  const char *member = "ROWS";
  zfilterfn filter = nullptr;
  struct Sizes {
    int32_t threads, perblock;
  };
};

// What a preparation gives, written out: every effect's observed combinations.
struct Outcome {
  std::string tables;
  std::vector<int32_t> nused;
  std::string messages;
  int32_t severity = 0;
  int32_t status = -1;
  int64_t workers = 0;  // workers the step asked for
  bool clean = false;   // no pool, object or worker left after the preparation
};

using Prepare = std::function<void(zuv::test::TestHost &)>;

Outcome prepare(const std::string &lib, const Plan &plan, const Prepare &setup = {}) {
  Outcome o;
  zuv::test::TestHost host;
  host.session().set_library("GEN", lib);
  host.session().set_macro("_testthreadzlev", plan.threaded ? "1" : "0");
  if (setup) setup(host);
  host.run([&] {
    std::string why;
    void *ds = zuv::data::open_input("GEN", plan.member, &why);
    ASSERT_NE(nullptr, ds) << why;
    zdesinfo d{};
    zclsvar cls[4]{};
    zcontvar x{}, w{};
    const int32_t varnums[] = {2, 3, 4, 7};
    for (int k = 0; k < 4; ++k) {
      qvvarinfo(ds, varnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = 'M';
      cls[k].ref = zref_last;
    }
    qvvarinfo(ds, 5, &x.desc);
    qvvarinfo(ds, 6, &w.desc);
    d.nclass = 4;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.flags = zdes_nonames | (plan.fullrank ? zdes_fullrank : 0);
    d.flags2 = plan.flags2;
    d.deforder = 'M';
    d.widthrule = -1;
    const std::vector<Members> &model = *plan.model;
    std::vector<zeffect> effects(model.size());
    std::vector<zeffobs> obs(model.size());
    std::vector<std::vector<int32_t>> lists;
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
      lists.push_back(model[e].cef);
      f.cefm = lists.back().data();
      f.ncefm = static_cast<int32_t>(model[e].cef.size());
    }
    int32_t mmcls[2] = {0, 3};
    zcef mm{};
    mm.kind = zcef_multimember;
    mm.ncls = 2;
    mm.cls = mmcls;
    if (plan.multimember) {
      d.ncef = 1;
      d.cefs = &mm;
    }
    d.neffects = static_cast<int32_t>(effects.size());
    d.effects = effects.data();
    d.effobs = obs.data();
    zdssrc src{};
    src.dataset = ds;
    src.pool = qrn_host->hostpool;
    zdesctx ctx{};
    ctx.src = &src;
    ctx.design = &d;
    ctx.wgtvars = &w;
    ctx.nwgt = 1;
    ctx.filter = plan.filter;
    d.filterdata = &ctx;
    zthrpool preset{};
    if (plan.threads > 0) {
      preset.nthreads = plan.threads;
      preset.perblock = plan.perblock;
      ctx.scanstate = &preset;
    }
    auto &step = *zuv::Host::current().step();
    auto &threads = zuv::threads::thread_state();
    const size_t pools = step.pools().size(), objects = threads.live_objects();
    o.status = zdesprep(&ctx);
    o.clean = pools == step.pools().size() && objects == threads.live_objects() && threads.live_workers() == 0 &&
              (ctx.scanstate == nullptr || ctx.scanstate->pool == nullptr);
    o.workers = threads.workers_asked();
    std::ostringstream out;
    for (size_t e = 0; e < effects.size(); ++e) {
      const zeffect &f = effects[e];
      o.nused.push_back(f.nused);
      out << e << ":";
      for (int32_t k = 0; f.usedtab != nullptr && k < f.nused * f.nclsm; ++k) out << " " << f.usedtab[k];
      out << "\n";
    }
    o.tables = out.str();
    o.severity = d.severity;
    zdesfree(&ctx, zdesfree_threads);
  });
  o.messages = host.messages();
  EXPECT_FALSE(host.last_step().failed()) << o.messages;
  return o;
}

struct ThreadedScan : ::testing::Test {
  static void SetUpTestSuite() {
    folder = new TempFolder("combthr");
    write_rows(folder->path(), "rows", 700);
    write_rows(folder->path(), "noc", 50, true);
    write_unseen_values(folder->path());
  }
  static void TearDownTestSuite() { delete folder; }
  static TempFolder *folder;
};
TempFolder *ThreadedScan::folder = nullptr;

TEST_F(ThreadedScan, EqualsTheSerialScanOverThreadCountsAndBufferSizes) {
  for (const uint8_t flags2 : {uint8_t{0}, uint8_t{zdes_clsmiss}}) {
    Plan serial;
    serial.flags2 = flags2;
    const Outcome s = prepare(folder->path(), serial);
    ASSERT_EQ(0, s.status) << s.messages;
    EXPECT_EQ(0, s.workers);
    // Tables with rows: a has 6, a*b 6 x 7 (1.8 and 2.2 one level), a*b*c more than a block.
    EXPECT_EQ(6, s.nused[1]);
    EXPECT_EQ(42, s.nused[2]);
    EXPECT_EQ(42, s.nused[3]);
    EXPECT_GT(s.nused[4], 100);
    EXPECT_EQ(1, s.nused[0]);
    EXPECT_EQ(1, s.nused[6]);
    EXPECT_EQ(flags2 != 0 ? 24 : 23, s.nused[7]);
    using Sizes = Plan::Sizes;
    // One row per buffer; a buffer of 7 leaves the last one partly filled; one buffer for all.
    for (const Sizes z : {Sizes{1, 1}, Sizes{2, 1}, Sizes{2, 7}, Sizes{3, 64}, Sizes{4, 100000}}) {
      SCOPED_TRACE(std::to_string(z.threads) + " threads, " + std::to_string(z.perblock) + " rows" +
                   (flags2 != 0 ? ", missing values kept" : ""));
      Plan t = serial;
      t.threaded = true;
      t.threads = z.threads;
      t.perblock = z.perblock;
      const Outcome o = prepare(folder->path(), t);
      EXPECT_EQ(0, o.status);
      // The levelization's workers, then the scan's.
      EXPECT_EQ(2 * z.threads, o.workers);
      EXPECT_EQ(s.tables, o.tables);
      EXPECT_EQ(s.messages, o.messages);
      EXPECT_EQ(0, o.severity);
      EXPECT_TRUE(o.clean);
    }
  }
}

TEST_F(ThreadedScan, CpuCountsOneTwoAndFourEqualTheSerialScan) {
  for (const uint8_t flags2 : {uint8_t{0}, uint8_t{zdes_clsmiss}}) {
    Plan serial;
    serial.flags2 = flags2;
    const Outcome s = prepare(folder->path(), serial);
    for (const char *cpus : {"1", "2", "4"}) {
      SCOPED_TRACE(std::string("CPUCOUNT=") + cpus + (flags2 != 0 ? ", missing values kept" : ""));
      Plan t = serial;
      t.threaded = true;
      const Outcome o = prepare(folder->path(), t, [&](zuv::test::TestHost &h) {
        std::string why;
        ASSERT_TRUE(h.session().set_option("CPUCOUNT", cpus, &why)) << why;
        ASSERT_TRUE(h.session().set_option("THREADS", "", &why)) << why;
      });
      EXPECT_EQ(2 * 2 * std::stoi(cpus), o.workers);
      EXPECT_EQ(s.tables, o.tables);
      EXPECT_EQ(s.messages, o.messages);
      EXPECT_TRUE(o.clean);
    }
  }
}

// Kept missing values change the tables: the threaded scan follows the serial one there too.
TEST_F(ThreadedScan, KeptMissingValuesAddCombinationsInBothScans) {
  Plan plain, kept;
  kept.flags2 = zdes_clsmiss;
  const Outcome p = prepare(folder->path(), plain), k = prepare(folder->path(), kept);
  // Rows with a bad weight or a missing x count once missing values are kept.
  EXPECT_GE(k.nused[4], p.nused[4]);
  EXPECT_NE(p.tables, k.tables);
  kept.threaded = true;
  kept.threads = 2;
  kept.perblock = 5;
  EXPECT_EQ(k.tables, prepare(folder->path(), kept).tables);
}

// With a constructed effect a CLASS value without a level (c, which no effect uses) is
// forgiven when every effect can still use the observation, and a missing x is not.
TEST_F(ThreadedScan, WithAConstructedEffectMissingLevelsAreForgivenAsInTheSerialScan) {
  // Intercept, a, a*b, b*mm(a d), x, d*a.
  static const std::vector<Members> model = {{{}, {}, {}},       {{0}, {}, {}}, {{0, 1}, {}, {}},
                                             {{1}, {}, {}, {0}}, {{}, {}, {0}}, {{3, 0}, {}, {}}};
  Plan serial;
  serial.model = &model;
  serial.multimember = true;
  const Outcome s = prepare(folder->path(), serial);
  ASSERT_EQ(0, s.status) << s.messages;
  EXPECT_EQ(42, s.nused[2]);
  EXPECT_EQ(7, s.nused[3]);
  EXPECT_EQ(23, s.nused[5]);  // (gggg, p) only with a missing x
  for (const Plan::Sizes z : {Plan::Sizes{1, 1}, Plan::Sizes{3, 9}}) {
    Plan t = serial;
    t.threaded = true;
    t.threads = z.threads;
    t.perblock = z.perblock;
    const Outcome o = prepare(folder->path(), t);
    EXPECT_EQ(2 * z.threads, o.workers);
    EXPECT_EQ(s.tables, o.tables);
    EXPECT_EQ(s.messages, o.messages);
    EXPECT_TRUE(o.clean);
  }
}

// An observation the levelization skipped may hold a value it never saw that still formats to
// one of its levels: the threaded scan must find that level as the serial one does.
TEST_F(ThreadedScan, ValuesTheLevelizationNeverSawFindTheirLevelsAsInTheSerialScan) {
  // Intercept, a, a*b, b*mm(a d), x, d*a.
  static const std::vector<Members> with_cef = {{{}, {}, {}},       {{0}, {}, {}}, {{0, 1}, {}, {}},
                                                {{1}, {}, {}, {0}}, {{}, {}, {0}}, {{3, 0}, {}, {}}};
  struct Case {
    const char *what;
    const std::vector<Members> *model;
    bool multimember;
    uint8_t flags2;
    zfilterfn filter;
    int32_t ab, da;    // effect indexes of a*b and d*a
    int32_t nab, nda;  // their combinations
  };
  const Case cases[] = {
      // Rows 3 and 5: c has no level, forgiven since no effect has it as a member.
      {"constructed effect forgives c", &with_cef, true, 0, nullptr, 2, 5, 6, 5},
      // Rows 6 and 7, stored since missing values are kept.
      {"filtered, missing values kept", &kModel, false, zdes_clsmiss, reject_large_x, 2, 7, 6, 5},
      {"filtered", &kModel, false, 0, reject_large_x, 2, 7, 5, 4},
      // d is no level in rows 4 and 6 (ff was never needed) and in rows 5 and 7 the level that
      // ddyy and eezz show as, never the level of an earlier observation.
      {"d not needed, missing values kept", &kModel, false, zdes_clsmiss, d_below_40, 2, 7, 6, 4},
  };
  for (const Case &c : cases) {
    Plan serial;
    serial.member = "UNSEEN";
    serial.model = c.model;
    serial.multimember = c.multimember;
    serial.flags2 = c.flags2;
    serial.filter = c.filter;
    const Outcome s = prepare(folder->path(), serial);
    ASSERT_EQ(0, s.status) << c.what << "\n" << s.messages;
    EXPECT_EQ(c.nab, s.nused[c.ab]) << c.what;
    EXPECT_EQ(c.nda, s.nused[c.da]) << c.what;
    for (const Plan::Sizes z : {Plan::Sizes{1, 1}, Plan::Sizes{2, 1}, Plan::Sizes{3, 2}, Plan::Sizes{4, 100000}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(z.threads) + " threads, " + std::to_string(z.perblock) +
                   " rows");
      Plan t = serial;
      t.threaded = true;
      t.threads = z.threads;
      t.perblock = z.perblock;
      const Outcome o = prepare(folder->path(), t);
      EXPECT_EQ(0, o.status);
      EXPECT_EQ(2 * z.threads, o.workers);
      EXPECT_EQ(s.tables, o.tables);
      EXPECT_EQ(s.messages, o.messages);
      EXPECT_TRUE(o.clean);
    }
    for (const char *cpus : {"2", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", CPUCOUNT=" + cpus);
      Plan t = serial;
      t.threaded = true;
      const Outcome o = prepare(folder->path(), t, [&](zuv::test::TestHost &h) {
        std::string why;
        ASSERT_TRUE(h.session().set_option("CPUCOUNT", cpus, &why)) << why;
        ASSERT_TRUE(h.session().set_option("THREADS", "", &why)) << why;
      });
      EXPECT_EQ(2 * 2 * std::stoi(cpus), o.workers);
      EXPECT_EQ(s.tables, o.tables);
      EXPECT_TRUE(o.clean);
    }
  }
}

TEST_F(ThreadedScan, WithoutCombinationsToScanNoWorkerOfTheScanStarts) {
  struct Case {
    const char *what;
    Plan plan;
  };
  Plan fullrank;
  fullrank.fullrank = true;
  static const std::vector<Members> continuous_only = {{{}, {}, {}}, {{}, {}, {0}}};
  Plan no_class_effect;
  no_class_effect.model = &continuous_only;
  for (Case c : {Case{"full rank", fullrank}, Case{"no effect with CLASS members", no_class_effect}}) {
    SCOPED_TRACE(c.what);
    const Outcome s = prepare(folder->path(), c.plan);
    c.plan.threaded = true;
    c.plan.threads = 2;
    c.plan.perblock = 10;
    const Outcome o = prepare(folder->path(), c.plan);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(2, o.workers);  // the levelization's only
    EXPECT_EQ(s.tables, o.tables);
    EXPECT_TRUE(o.clean);
  }
}

// A preparation that stops after the levels (c has none) releases what was kept for the scan.
TEST_F(ThreadedScan, APreparationThatEndsBeforeTheScanLeavesNothingBehind) {
  Plan t;
  t.member = "NOC";
  t.threaded = true;
  t.threads = 2;
  t.perblock = 4;
  const Outcome o = prepare(folder->path(), t);
  EXPECT_EQ(1, o.status);
  EXPECT_EQ(2, o.workers);
  EXPECT_TRUE(o.clean);
}

// The scan's first worker is the step's third: the levelization's two come first.
TEST_F(ThreadedScan, AFailedWorkerIsReportedAndLeavesNoCombination) {
  Plan serial;
  const Outcome s = prepare(folder->path(), serial);
  struct Case {
    const char *fault;
    std::vector<std::string> messages;  // in the log, in this order
  };
  const Case cases[] = {
      {"nomem", {"stopped before the pass was complete", "A worker thread of the data pass ran out of memory"}},
      // The host's error number refines the code: 51.
      {"pass", {"stopped before the pass was complete", "stopped: a test switch asked for the fault"}},
      {"start", {"stopped before the pass was complete", "failed while it waited for data, or for a reason"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    Plan t;
    t.threaded = true;
    t.threads = 2;
    t.perblock = 100000;  // every row in the first worker's buffer
    const Outcome o = prepare(folder->path(), t, [&](zuv::test::TestHost &h) {
      h.session().set_macro("_testworkerfail", c.fault);
      h.session().set_macro("_testworkerfailnth", "3");
    });
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(4, o.workers);
    EXPECT_EQ(1012, o.severity);
    EXPECT_TRUE(o.clean);
    size_t at = 0;
    for (const std::string &m : c.messages) {
      at = o.messages.find(m, at);
      EXPECT_NE(std::string::npos, at) << m << "\n" << o.messages;
    }
    // Each message once.
    EXPECT_EQ(o.messages.find("stopped before the pass"), o.messages.rfind("stopped before the pass"));
    EXPECT_EQ(o.messages.find("A worker thread"), o.messages.find("A worker thread of the data pass stopped before"));
    for (int e : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(0, o.nused[e]) << e;
    EXPECT_EQ(1, o.nused[0]);
    EXPECT_EQ(1, o.nused[6]);
    EXPECT_NE(s.tables, o.tables);
  }
}

TEST_F(ThreadedScan, ASetUpThatCannotStartItsWorkersScansSerially) {
  Plan serial;
  const Outcome s = prepare(folder->path(), serial);
  struct Case {
    const char *macro, *value, *nth;
    int64_t workers;  // asked for by the step: the levelization's two, then the scan's
  };
  // The scan's second worker does not start; its second worker's error object is not made.
  for (const Case c : {Case{"_testworkerfail", "nostart", "4", 4}, Case{"_testnopoolobj", "14", "", 3}}) {
    SCOPED_TRACE(std::string(c.macro) + "=" + c.value);
    Plan t;
    t.threaded = true;
    t.threads = 2;
    t.perblock = 3;
    const Outcome o = prepare(folder->path(), t, [&](zuv::test::TestHost &h) {
      h.session().set_macro(c.macro, c.value);
      if (*c.nth != '\0') h.session().set_macro("_testworkerfailnth", c.nth);
    });
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(s.tables, o.tables);
    EXPECT_EQ(s.messages, o.messages);
    EXPECT_EQ(0, o.severity);
    EXPECT_TRUE(o.clean);
    EXPECT_EQ(c.workers, o.workers);
  }
}

}  // namespace

}  // namespace combpass_test
