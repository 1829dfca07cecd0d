// The threaded levelization against the serial one: the same levels, order, bit-exact values,
// reference levels, ranges and messages over thread counts and block sizes, on seeded data
// with late levels and a level reached from different raw values; injected worker faults
// reach their messages and the serial rerun's levels; what a pass makes goes again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "base/text.h"
#include "design/comb/combthread.h"
#include "design/record/desctx.h"
#include "levels/clswidth.h"
#include "levels/levthr.h"
#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"
#include "zuv/threads/thread_state.h"

namespace levthread_test {

namespace {

// A folder of this test run's own, so that parallel runs never share a data set; it goes
// with the test.
using zuv::test::TempFolder;

// Seeded rows: c (character, a leading-blank value and a level first seen in the last row),
// k (format 4.0, so 1.8 and 2.2 are one level "2"), m (missing values counted as a level), f
// (FREQ with fractions, zeros and missing values) and x (continuous).
void write_library(const std::string &dir, int32_t n, uint32_t seed) {
  // The stream closes when the function returns, so the rows are complete on disk before a test
  // opens the data set.
  std::ofstream csv(dir + "/rows.csv");
  csv << "id,c,k,m,f,x\n";
  uint32_t s = seed;
  // The comma expression advances s and then yields bits 16 to 30 of it, a number from 0 to 32767.
  // The product wraps modulo 2^32, which is defined for unsigned arithmetic, so a seed gives the
  // same rows in every run.
  auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 16) & 0x7fff; };
  // "b" and "b " differ only in a trailing blank and c is stored with length 3, so they end as one
  // level, while " a" keeps its leading blank. With "zz" from the last row, c has five levels.
  const char *texts[] = {"b", " a", "c", "dd", "b "};
  // Under format 4.0 the values 1.8, 2.2 and 2.4 all become "2", so one level has three raw
  // values, and the passes must agree on which one it keeps whichever worker meets it first.
  const double ks[] = {1.8, 2.2, 3, -4.5, 2.4, 7};
  const char *fs[] = {"1", "2", "0.5", "", "3", "-1"};
  for (int32_t i = 1; i <= n; ++i) {
    const bool last = i == n;
    // The last row draws nothing for c and k: "zz" and 99.6 occur in no other row, so these levels
    // turn up only in the final block. The chained << operators evaluate left to right, which
    // fixes the order of the draws.
    csv << i << "," << (last ? "zz" : texts[next() % 5]) << "," << (last ? 99.6 : ks[next() % 6]) << ",";
    // A draw of 0 leaves the field empty, which makes m missing in that row; otherwise m is 1 to
    // 6.
    const uint32_t m = next() % 7;
    if (m != 0) csv << m;
    csv << "," << fs[next() % 6] << "," << (next() % 1000) / 10.0 << "\n";
  }
  std::ofstream(dir + "/rows.json") << R"({"variables": {"c": {"length": 3}, "k": {"format": "4.0"}}})";
}

// The defaults describe a serial pass, the reference for the threaded ones. Setting threaded alone
// leaves the thread count and the block size to the set-up.
struct PassPlan {
  int32_t order = 'M';
  bool freq = false;
  bool threaded = false;
  int32_t threads = 0;  // preset count with compute flag 0; 0 asks the options
  // Rows per block; levelize passes it on only when threads is above 0.
  int32_t perblock = 0;
  bool keep = false;    // not full rank, worker 0's value trees kept
  bool filter = false;  // k is not needed where c is "b"
};

// Decides on k (class 1) from the formatted text of c (class 0). Both answers are written, because
// needed[1] may still hold the 0 of an earlier row. The stored "b" and "b " both match; " a"
// starts with its blank and does not.
int32_t k_unless_b(zlevctx *ctx) {
  ctx->needed[1] = ctx->fmtbufs[0][0] == 'b' ? 0 : 1;
  return 1;
}

// Two digits per byte in memory order, so that doubles are compared bit for bit and not as rounded
// decimals. Without the unsigned cast a byte such as 0x80 could be widened to ffffff80 and cut to
// "ff" by the three-character buffer.
std::string hex(const void *p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char *>(p)[i]);
    out += b;
  }
  return out;
}

// What a pass gives, written out: levels in order with their values' bytes, the look-up
// copy, the reference level, ranges, the step's messages.
struct Outcome {
  std::string levels;
  std::string messages;
  int32_t severity = 0;
  // Stays -1 when the context has no thread record after the pass, as in a plain serial run.
  int32_t threadsleft = -1;
  int64_t obscount = 0;
  int32_t handovers = 0;
  int32_t perblock = 0;
  // Starts at 9, neither of the two values the tests expect, so a step that stopped before the
  // pass cannot look like a finished one.
  uint8_t serial = 9;
  std::string numbering;  // worker 0's kept value trees: value -> level text
};

using Prepare = std::function<void(zuv::test::TestHost &)>;
using AfterSetUp = std::function<void(zthrpool *)>;

// Runs one levelization in a host of its own. prepare acts before the step starts, for options and
// macros; after acts between a successful zlevpool and zlevpass, when the workers' records exist
// but no rows have been passed. A failed ASSERT in the step leaves only the lambda, and the caller
// then sees the defaults of Outcome.
Outcome levelize(const std::string &lib, const PassPlan &setup, const Prepare &prepare = {},
                 const AfterSetUp &after = {}) {
  Outcome o;
  zuv::test::TestHost host;
  host.session().set_library("THR", lib);
  if (prepare) prepare(host);
  host.run([&] {
    std::string why;
    void *ds = zuv::data::open_input("THR", "ROWS", &why);
    ASSERT_NE(nullptr, ds) << why;
    zdesinfo d{};
    // The design, its class entries and the thread record live on the stack of the step's lambda
    // and are linked by pointers, so everything that reads them has to happen before the lambda
    // ends.
    zclsvar cls[3]{};
    zcontvar x{}, f{};
    d.nclass = 3;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.deforder = 'M';
    d.widthrule = -1;
    // Value trees are kept for designs that are not full rank, so keep has to drop this flag as
    // well as set keepreq below.
    d.flags = setup.keep ? 0 : zdes_fullrank;
    // Variable numbers count from 1 in the order of the CSV header: id is 1, then c, k, m, with f
    // as 5 and x as 6.
    const int32_t varnums[] = {2, 3, 4};
    for (int k = 0; k < 3; ++k) {
      qvvarinfo(ds, varnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = setup.order;
      cls[k].ref = zref_last;
      cls[k].param = zpar_eff;
    }
    // Makes the missing values of m a level; c and k leave theirs out.
    cls[2].missing = 1;
    qvvarinfo(ds, 6, &x.desc);
    if (setup.freq) {
      qvvarinfo(ds, 5, &f.desc);
      d.freqvar = &f;
    }
    zdssrc src{};
    src.dataset = ds;
    zdesctx ctx{};
    ctx.src = &src;
    ctx.design = &d;
    zthrpool preset{};
    // An explicit thread count goes in with compute 0 and its block size; keep alone asks for a
    // computed count. In the remaining case scanstate stays null, and a threaded pass relies on
    // zlevpool to provide the record.
    if (setup.threads > 0) {
      preset.nthreads = setup.threads;
      preset.perblock = setup.perblock;
      preset.keepreq = setup.keep ? 1 : 0;
      ctx.scanstate = &preset;
    } else if (setup.keep) {
      preset.compute = 1;
      preset.keepreq = 1;
      ctx.scanstate = &preset;
    }
    zlevctx *lctx = zlevnew(ds, &d);
    if (setup.filter) lctx->filter = k_unless_b;
    ctx.threaded = setup.threaded ? 1 : 0;
    // Needs the level context from zlevnew and has to come before zlevpass, which uses what is set
    // up here. A result other than 1 is no error for the test: the pass below still runs, and
    // o.serial tells which way it went.
    if (setup.threaded && zlevpool(&ctx, lctx) == 1 && after) after(ctx.scanstate);
    zlevpass(ds, lctx, &d);
    o.serial = lctx->serial;
    // Read back from the context and not from preset, since the record need not be the one handed
    // in.
    zthrpool *r = ctx.scanstate;
    if (r != nullptr) {
      o.threadsleft = r->nthreads;
      o.obscount = r->obscount;
      o.perblock = r->perblock;
      // There are no blocks when no workers were set up, and the null test then leaves the sum at
      // 0.
      for (int32_t t = 0; r->blocks != nullptr && t < r->nthreads; ++t) o.handovers += r->blocks[t].handovers;
    }
    std::ostringstream out;
    zpool *pool = qrn_host->hostpool;
    for (int k = 0; k < 3; ++k) {
      zclsvar &c = cls[k];
      // The lists are made in the host pool, apart from the context's own pool that is deleted at
      // the end. A variable without levels skips the call and counts as 0.
      c.nlevels = lctx->nlev[k] > 0 ? zlevlist(pool, lctx, &d, k, &c.levels) : 0;
      out << "var " << k << " n=" << c.nlevels << " ref=" << c.ref << " ordnote=" << c.ordnote << "\n";
      for (int32_t i = 0; i < c.nlevels; ++i) {
        // An entry takes 16 bytes: a number fills the first 8, while a character value has its
        // pointer there and its length as an int32_t at offset 8. The copies through memcpy avoid
        // reading the bytes through a pointer of another type.
        const auto *v = static_cast<const char *>(c.values) + 16 * i;
        // The text is taken by the variable's width and not up to a null byte, so padding blanks
        // show: "zz" with width 3 prints as "[zz ]".
        out << " [" << std::string(c.levels[i], static_cast<size_t>(c.width)) << "] ";
        if (c.desc->type == qvvar_num) {
          out << hex(v, 8);
        } else {
          const char *p;
          int32_t len;
          std::memcpy(&p, v, 8);
          std::memcpy(&len, v + 8, 4);
          out << "'" << std::string(p, static_cast<size_t>(len)) << "'";
        }
        out << " sorted " << c.levsortidx[i] << "\n";
      }
    }
    double cr[2] = {0, 0};
    // Both the returned number and the 16 raw bytes of the two range ends go into the text, so a
    // difference in the last bit of either end is seen.
    out << "range " << zlevctr(pool, lctx, &d, 0, cr) << " " << hex(cr, 16) << "\n";
    o.levels = out.str();
    if (r != nullptr && r->valskept != 0) {
      // Each kept value carries the number of the level its formatted text became.
      std::ostringstream num;
      for (int k = 0; k < 3; ++k) {
        qvtree *tree = r->recs[0].vtrees[k];
        const bool n = cls[k].desc->type == qvvar_num;
        // The level number and the formatted text sit behind the value at offsets that depend on
        // the type: 24 and 28 for a number, 16 and 32 plus maxcharlen for a character value. A
        // change in the node layout has to be followed here.
        for (auto *node = static_cast<uint8_t *>(tree->first(tree->state)); node != nullptr;
             node = static_cast<uint8_t *>(tree->next(node))) {
          int32_t level;
          std::memcpy(&level, node + (n ? 24 : 16), 4);
          const char *text = reinterpret_cast<const char *>(node + (n ? 28 : 32 + r->maxcharlen));
          // Writes items such as "1:2   =2   ;", which are the class index, the level's text, and
          // the node's own text. A negative level number prints "?", which cannot match the text
          // and so fails the comparison in the test.
          num << k << ":" << (level >= 0 ? std::string(cls[k].levels[level], static_cast<size_t>(cls[k].width)) : "?")
              << "=" << std::string(text, static_cast<size_t>(cls[k].width)) << ";";
        }
      }
      o.numbering = num.str();
    }
    // Releases the kept trees, so it must follow the walk above.
    if (r != nullptr) zlevpoolkept(r);
    o.severity = d.severity;
    // Comes last, after all reads of lctx.
    qvpooldel(lctx->pool);
  });
  o.messages = host.messages();
  return o;
}

// With 45 rows the blocks hold 20, 20 and 5, so the last is partly filled and one worker has to
// take two of the three.
TEST(ThreadedLevels, FortyFiveRowsOnTwoWorkersInBlocksOfTwentyEqualTheSerialPass) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 45, 7);
  for (bool freq : {false, true}) {
    for (int32_t order : {'M', 'F', 'D', 'I', 'X', 'Y', 'Z'}) {
      SCOPED_TRACE(std::string(1, static_cast<char>(order)) + (freq ? " with FREQ" : ""));
      PassPlan s;
      s.order = order;
      s.freq = freq;
      // The serial outcome is taken before s is switched to threaded, so the two runs differ in
      // nothing but the threading.
      const Outcome serial = levelize(lib, s);
      s.threaded = true;
      s.threads = 2;
      s.perblock = 20;
      const Outcome threaded = levelize(lib, s);
      EXPECT_EQ(1, serial.serial);
      EXPECT_EQ(0, threaded.serial);
      EXPECT_EQ(2, threaded.threadsleft);
      EXPECT_EQ(45, threaded.obscount);
      EXPECT_EQ(20, threaded.perblock);
      EXPECT_EQ(serial.levels, threaded.levels);
      EXPECT_EQ(serial.messages, threaded.messages);
      EXPECT_EQ(0, threaded.severity);
    }
  }
  // The late level and the level reached from 1.8 and 2.2 (kept as 1.8, bit for bit).
  const Outcome o = levelize(lib, {});
  EXPECT_NE(std::string::npos, o.levels.find("[zz ] 'zz '"));
  double v = 1.8;
  // The level "2" could show 1.8, 2.2 or 2.4; the bytes of 1.8 are required.
  EXPECT_NE(std::string::npos, o.levels.find("[2   ] " + hex(&v, 8)));
}

TEST(ThreadedLevels, BlocksOfTwentyTwentyAndFiveAreHandedOverAndKeptValuesAreNumbered) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 45, 11);
  PassPlan s;
  s.keep = true;
  const Outcome serial = levelize(lib, s);
  s.threaded = true;
  s.threads = 2;
  s.perblock = 20;
  const Outcome threaded = levelize(lib, s);
  EXPECT_EQ(3, threaded.handovers);
  EXPECT_EQ(serial.levels, threaded.levels);
  // Every distinct value of worker 0's merged trees names the level of its own text.
  ASSERT_FALSE(threaded.numbering.empty());
  // Splitting works because no level text contains ";" or "=". For "1:2   =2   " the first substr
  // skips the one-digit class index and the colon, and both sides keep their padding.
  std::stringstream items(threaded.numbering);
  int checked = 0;
  for (std::string item; std::getline(items, item, ';');) {
    const size_t eq = item.find('=');
    std::string level = item.substr(2, eq - 2), text = item.substr(eq + 1);
    EXPECT_EQ(level, text) << item;
    ++checked;
  }
  // Keeps the loop from passing on too few items. The data can hold at most 5 values of c, 7 of k
  // and 7 of m, 19 in all, but 45 random rows need not show each of them.
  EXPECT_GE(checked, 15);
}

TEST(ThreadedLevels, CpuCountsOneTwoAndFourWithAFilterEqualTheSerialPass) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 3000, 3);
  for (bool filter : {false, true}) {
    PassPlan s;
    s.order = 'Y';
    s.freq = true;
    s.filter = filter;
    // Computed anew for each filter setting, because leaving out k on some rows may change its
    // levels.
    const Outcome serial = levelize(lib, s);
    for (const char *cpus : {"1", "2", "4"}) {
      SCOPED_TRACE(std::string("CPUCOUNT=") + cpus + (filter ? " filtered" : ""));
      PassPlan t = s;
      t.threaded = true;
      t.keep = false;
      // No preset record is given here, so the count has to come from these options, which must be
      // set before the step starts.
      const Outcome threaded = levelize(lib, t, [&](zuv::test::TestHost &h) {
        std::string why;
        ASSERT_TRUE(h.session().set_option("CPUCOUNT", cpus, &why)) << why;
        ASSERT_TRUE(h.session().set_option("THREADS", "", &why)) << why;
      });
      EXPECT_EQ(0, threaded.serial);
      EXPECT_EQ(2 * std::stoi(cpus), threaded.threadsleft);
      // The rows are shared out at two blocks per thread, rounded down: 3000 rows give 750 on 2
      // threads, 375 on 4 and 187 on 8.
      EXPECT_EQ(3000 / (2 * threaded.threadsleft), threaded.perblock);
      EXPECT_EQ(serial.levels, threaded.levels);
      EXPECT_EQ(serial.messages, threaded.messages);
    }
  }
}

TEST(ThreadedLevels, AFailedWorkerOrMergeIsReportedAndThePassRerunsSerially) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 400, 5);
  // Made without any fault; a rerun has to reproduce exactly these levels.
  const Outcome serial = levelize(lib, {});
  struct Case {
    const char *macro, *value;
    std::vector<std::string> messages;  // in the log, in this order
    int32_t severity;
  };
  const Case cases[] = {
      {"_testworkerfail", "start", {"stopped before the pass was complete", "failed while it waited"}, 1012},
      {"_testworkerfail", "pass", {"stopped before the pass was complete", "a test switch asked for the fault"}, 1012},
      {"_testworkerfail", "merge", {"ran out of memory"}, 1012},
      // A set-up that cannot finish stays silent.
      {"_testnopoolobj", "3", {}, 0},
      {"_testloadfail", "qvsorttree", {}, 0},
      {"_testloadfail", "qvformat", {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.macro) + "=" + c.value);
    PassPlan s;
    s.threaded = true;
    s.threads = 2;
    s.perblock = 20;
    const Outcome o = levelize(lib, s, [&](zuv::test::TestHost &h) { h.session().set_macro(c.macro, c.value); });
    EXPECT_EQ(1, o.serial);
    // A pass that fell back leaves a thread count of 0 in the record, although 2 were asked for.
    EXPECT_EQ(0, o.threadsleft);
    EXPECT_EQ(serial.levels, o.levels);
    EXPECT_EQ(c.severity, o.severity);
    // Each search starts where the last message was found, which checks the order too. Once a
    // message is missing, at is npos and the later searches fail as well.
    size_t at = 0;
    for (const std::string &m : c.messages) {
      at = o.messages.find(m, at);
      EXPECT_NE(std::string::npos, at) << m << "\n" << o.messages;
    }
    // An empty list stands for silence, so the whole message text must equal that of the serial
    // run.
    if (c.messages.empty()) {
      EXPECT_EQ(serial.messages, o.messages);
    }
  }
}

// Replaces the format call of one formatting object: it reports an output length of 0 and writes
// no text.
int32_t no_text(void *object, int32_t) {
  static_cast<qvfmtobject *>(object)->outlen = 0;
  return 0;
}

TEST(ThreadedLevels, AValueThatDoesNotFormatFailsItsWorkerInsteadOfBecomingABlankLevel) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 400, 13);
  const Outcome serial = levelize(lib, {});
  PassPlan s;
  s.threaded = true;
  s.threads = 2;
  s.perblock = 20;
  // Every worker's formatting of k gives no text.
  const Outcome o = levelize(lib, s, {}, [](zthrpool *r) {
    // Each worker has formatting objects of its own, and any of them may receive rows, so all are
    // changed. Index 1 is k. The serial levels still come out right, so the rerun does not format
    // through these objects.
    for (int32_t t = 0; t < r->nthreads; ++t) r->recs[t].fmt->objs[1]->format = no_text;
  });
  EXPECT_EQ(1, o.serial);
  EXPECT_EQ(serial.levels, o.levels);
  EXPECT_EQ(1012, o.severity);
  EXPECT_NE(std::string::npos, o.messages.find("stopped before the pass was complete")) << o.messages;
  EXPECT_NE(std::string::npos, o.messages.find("failed while it waited for data, or for a reason")) << o.messages;
}

TEST(ThreadedLevels, ThreeGroupsLeaveNoPoolObjectOrWorkerBehind) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 200, 9);
  zuv::test::TestHost host;
  host.session().set_library("THR", lib);
  host.run([&] {
    void *ds = zuv::data::open_input("THR", "ROWS", nullptr);
    ASSERT_NE(nullptr, ds);
    zdesinfo d{};
    zclsvar cls[2]{};
    d.nclass = 2;
    d.classes = cls;
    d.deforder = 'M';
    d.widthrule = -1;
    qvvarinfo(ds, 2, &cls[0].desc);
    qvvarinfo(ds, 3, &cls[1].desc);
    for (zclsvar &c : cls) c.width = zclswidth(c.desc, -1), c.ref = zref_last;
    zdssrc src{};
    src.dataset = ds;
    zdesctx ctx{};
    ctx.src = &src;
    ctx.design = &d;
    zthrpool record{};
    // One record serves all three groups with a computed thread count, so the second and third
    // set-ups start from what the group before left in it.
    record.compute = 1;
    record.keepreq = 1;  // not full rank: worker 0's value trees are kept
    ctx.scanstate = &record;
    auto &step = *zuv::Host::current().step();
    auto &threads = zuv::threads::thread_state();
    // Counted before the first context is made, as the base for the comparison after the loop.
    // Anything a group failed to release would show there.
    const size_t pools = step.pools().size(), objects = threads.live_objects();
    for (int group = 0; group < 3; ++group) {
      zlevctx *lctx = zlevnew(ds, &d);
      ctx.threaded = 1;
      ASSERT_EQ(1, zlevpool(&ctx, lctx)) << group;
      // What the group before kept is released by this set-up.
      zlevpass(ds, lctx, &d);
      EXPECT_EQ(0, lctx->serial);
      // Has to run before the context's pool is deleted; the lists themselves go to the host pool
      // and outlast it.
      for (int k = 0; k < 2; ++k) cls[k].nlevels = zlevlist(qrn_host->hostpool, lctx, &d, k, &cls[k].levels);
      EXPECT_EQ(1, ctx.scanstate->valskept);
      EXPECT_EQ(5, cls[0].nlevels);
      qvpooldel(lctx->pool);
    }
    // No further set-up follows the last group, so its kept trees are released by hand before the
    // counts are compared.
    zlevpoolkept(ctx.scanstate);
    EXPECT_EQ(pools, step.pools().size());
    EXPECT_EQ(objects, threads.live_objects());
    EXPECT_EQ(0u, threads.live_workers());
    EXPECT_EQ(nullptr, ctx.scanstate->pool);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// The combination pass's teardown ends what the levelization left: its kept value trees after a
// pass, or workers that were started and never fed.
TEST(ThreadedLevels, TheCombinationTeardownLeavesNoPoolObjectOrWorkerBehind) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  write_library(lib, 200, 9);
  zuv::test::TestHost host;
  host.session().set_library("THR", lib);
  host.run([&] {
    void *ds = zuv::data::open_input("THR", "ROWS", nullptr);
    ASSERT_NE(nullptr, ds);
    // The first round tears down after a complete pass, the second right after the set-up, with
    // workers started and no pass made.
    for (const bool levelized : {true, false}) {
      zdesinfo d{};
      zclsvar cls[2]{};
      d.nclass = 2;
      d.classes = cls;
      d.deforder = 'M';
      d.widthrule = -1;
      qvvarinfo(ds, 2, &cls[0].desc);
      qvvarinfo(ds, 3, &cls[1].desc);
      for (zclsvar &c : cls) c.width = zclswidth(c.desc, -1), c.ref = zref_last;
      zdssrc src{};
      src.dataset = ds;
      zdesctx ctx{};
      ctx.src = &src;
      ctx.design = &d;
      zthrpool record{};
      record.compute = 1;
      record.keepreq = 1;
      ctx.scanstate = &record;
      ctx.threaded = 1;
      auto &step = *zuv::Host::current().step();
      auto &threads = zuv::threads::thread_state();
      // Counted afresh in each round, so a leak in one cannot be hidden by the other.
      const size_t pools = step.pools().size(), objects = threads.live_objects();
      zlevctx *lctx = zlevnew(ds, &d);
      ASSERT_EQ(1, zlevpool(&ctx, lctx)) << levelized;
      if (levelized) {
        zlevpass(ds, lctx, &d);
        ASSERT_EQ(0, lctx->serial);
        EXPECT_EQ(1, record.valskept);
      } else {
        EXPECT_EQ(1, record.started);
      }
      zcombend(&ctx);
      qvpooldel(lctx->pool);
      // The record belongs to the caller: the teardown clears its fields but leaves the pointer in
      // the context.
      EXPECT_EQ(&record, ctx.scanstate) << levelized;
      EXPECT_EQ(nullptr, record.pool) << levelized;
      EXPECT_EQ(0, record.setup) << levelized;
      EXPECT_EQ(0, record.valskept) << levelized;
      EXPECT_EQ(pools, step.pools().size()) << levelized;
      EXPECT_EQ(objects, threads.live_objects()) << levelized;
      EXPECT_EQ(0u, threads.live_workers()) << levelized;
      // Ending workers that never got rows must not count as a failure.
      EXPECT_EQ(0, d.severity) << levelized;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// The whole procedure on LaLonde: the same tables, log and output data set either way.
TEST(ThreadedLevels, LalondeGivesTheSameOutputWhenForcedThreaded) {
  std::vector<zuv::test::ZuvRun> runs;
  std::vector<std::string> data, logs;
  for (bool threaded : {false, true}) {
    std::vector<std::string> args = {"--no-graphics"};
    if (threaded) args.insert(args.end(), {"--let", "_testthreadzlev=1"});
    runs.push_back(zuv::test::run_example("lalonde.zuv", args));
    // Taken anew in each round, since a push_back may move the elements of runs.
    const zuv::test::ZuvRun &run = runs.back();
    std::ifstream in(run.out_dir + "/results/matched.csv");
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Each run has a folder of its own, which the log names with the libraries.
    std::string log = run.log;
    // The folder paths differ between the runs and would make equal logs differ. Each turn
    // replaces one occurrence, searching from the start, until none is left; a run without a
    // folder skips the loop.
    for (size_t at; run.folder && (at = log.find(run.folder->path())) != std::string::npos;) {
      log.replace(at, run.folder->path().size(), "RUN");
    }
    logs.push_back(log);
  }
  ASSERT_TRUE(runs[0].record.is_object()) << runs[0].log;
  EXPECT_EQ(runs[0].exit_status, runs[1].exit_status);
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(runs[0].record["steps"].dump(), runs[1].record["steps"].dump());
  EXPECT_EQ(data[0], data[1]);
  // Two unreadable files would both give empty text and compare equal, so a column name is
  // required as well.
  EXPECT_NE(std::string::npos, data[0].find("_PS_"));
}

}  // namespace

namespace {

// A worker failure that the serial rerun mends still leaves the step with a warning status.
TEST(ThreadedLevels, AFailedWorkerRaisesTheStepStatusToFourAndTheRerunGivesTheSameData) {
  const std::string program = "libname study '" + zuv::test::source_path("examples/data") + "';\n" +
                              "proc quarnel data=study.lalonde;\n  class treat race;\n"
                              "  psmodel treat(treated='1') = age educ race;\n  output out=work.scored ps=ps;\nrun;\n";
  std::vector<int> statuses;
  std::vector<std::string> data;
  for (const char *fault : {"", "pass"}) {
    const TempFolder work("zuv-work");
    const std::string &pattern = work.path();
    ASSERT_FALSE(pattern.empty());
    const auto run = zuv::test::run_zuv(program, {"--work", pattern, "--no-graphics", "--let", "_testthreadzlev=1",
                                                  "--let", std::string("_testworkerfail=") + fault});
    ASSERT_TRUE(run.record.is_object()) << run.log;
    // The record is known to be an object by now, so the first step's status can be read from it.
    statuses.push_back(run.record["steps"][0]["status"].get<int>());
    // Read inside the loop, because the work folder goes at the end of each round.
    std::ifstream in(pattern + "/scored.csv");
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Status 4 is a warning and not an error: the rerun mended the pass, so the output below must be
  // the same.
  EXPECT_EQ((std::vector<int>{0, 4}), statuses);
  EXPECT_EQ(data[0], data[1]);
  EXPECT_NE(std::string::npos, data[0].find("ps"));
}

}  // namespace

namespace {

// 200,000 generated rows with four CLASS covariates: a threaded levelization changes nothing
// the procedure shows or writes.
TEST(ThreadedLevels, TwoHundredThousandRowsGiveTheSameOutputWhenForcedThreaded) {
  const TempFolder folder("levthr");
  const std::string &lib = folder.path();
  std::ofstream csv(lib + "/rows.csv");
  csv << "id,treat,a,b,c,d,x\n";
  uint64_t s = 20261215;
  for (int i = 1; i <= 200000; ++i) {
    // A 64-bit generator that wraps modulo 2^64. The upper half is used because the low bits of
    // such a generator repeat after short periods.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t r = static_cast<uint32_t>(s >> 32);
    // Different shifts of one draw give the columns: treat is 1 when r is a multiple of 3, a runs
    // from A to F, b from 0 to 9, c from 0 to 1.9 in tenths, d from d0 to d29 and x from 0 to 99.
    csv << i << "," << (r % 3 == 0 ? 1 : 0) << "," << static_cast<char>('A' + (r >> 2) % 6) << "," << (r >> 5) % 10
        << "," << ((r >> 9) % 20) / 10.0 << ",d" << (r >> 14) % 30 << "," << (r >> 20) % 100 << "\n";
  }
  // Closed by hand, as the stream is still in scope when the procedure reads the file; rows left
  // in its buffer would be missing.
  csv.close();
  const std::string program = "libname gen '" + lib +
                              "';\nproc quarnel data=gen.rows;\n  class treat a b c d;\n"
                              "  psmodel treat(treated='1') = a b c d x;\n  output out=work.scored ps=ps;\nrun;\n";
  std::vector<zuv::test::ZuvRun> runs;
  std::vector<std::string> data;
  for (bool threaded : {false, true}) {
    const TempFolder work("zuv-work");
    const std::string &pattern = work.path();
    ASSERT_FALSE(pattern.empty());
    std::vector<std::string> args = {"--work", pattern, "--no-graphics"};
    if (threaded) args.insert(args.end(), {"--let", "_testthreadzlev=1"});
    runs.push_back(zuv::test::run_zuv(program, args));
    std::ifstream in(pattern + "/scored.csv");
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(runs[0].record.is_object()) << runs[0].log;
  EXPECT_EQ(runs[0].exit_status, runs[1].exit_status);
  // Compared without editing, unlike the LaLonde logs: both runs read the same input folder, and
  // the work folder of each must not appear in the log.
  EXPECT_EQ(runs[0].log, runs[1].log);
  EXPECT_EQ(runs[0].record["steps"].dump(), runs[1].record["steps"].dump());
  EXPECT_EQ(data[0], data[1]);
  EXPECT_NE(std::string::npos, data[0].find("ps")) << runs[0].log;
}

}  // namespace

}  // namespace levthread_test
