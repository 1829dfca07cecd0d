// The fit's callbacks over a small work file: which requests read the file, what a pass
// stores, and the guarded redo of a watched pass that set a flag the caller lacked.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <xmmintrin.h>

#include "analysis/fit.h"
#include "base/services.h"
#include "host/files.h"
#include "numeric/kernels.h"
#include "state/blockread.h"
#include "tests/support/float_bits.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace fit_passes_test {

namespace {

constexpr int32_t kParms = 3;
constexpr int32_t kRecords = 50;
constexpr uint32_t kLength = 8 * (3 + kParms);  // weight, freq, treatment, design row

using zuv::test::bits_of;
using zuv::test::set_sse_flags;

// One fit context over an anonymous work file of kRecords records, with its own arrays.
struct Fit {
  explicit Fit(void *file) {
    blocks.file = file;
    blocks.buffer = buffer.data();
    blocks.length = kLength;
    blocks.perblock = 7;  // several blocks, the last one short
    blocks.nrecords = kRecords;
    work.parm = parm.data();
    work.grad = grad.data();
    work.hess = hess.data();
    ctx.work = &work;
    ctx.k = ctx.width = kParms;
    ctx.keep = keep;
    ctx.terms = terms.data();
    ctx.nused = kRecords;
    ctx.records = &blocks;
    ctx.fields = &fields;
    ctx.lastparm = lastparm.data();
    ctx.rowptrs = rowptrs.data();
    ctx.hessfactors = hessfactors.data();
    ctx.gradfactors = gradfactors.data();
    ctx.rowswork = rowswork.data();
    ctx.unguarded = 1;
  }
  void at(double b0, double b1, double b2) { parm = {b0, b1, b2}; }
  std::vector<uint64_t> derivatives() const {
    std::vector<uint64_t> d = bits_of(grad.data(), kParms), h = bits_of(hess.data(), 6);
    d.insert(d.end(), h.begin(), h.end());
    return d;
  }

  std::vector<uint8_t> buffer = std::vector<uint8_t>(7 * kLength);
  qrn_recblocks blocks{};
  const qrn_lregfields fields{0, 8, 16, 24};
  const int32_t keep[kParms] = {0, 1, 2};
  std::vector<double> parm = std::vector<double>(kParms), grad = std::vector<double>(kParms),
                      hess = std::vector<double>(6), lastparm = std::vector<double>(kParms);
  std::vector<qrn_fitterm> terms = std::vector<qrn_fitterm>(7);
  std::vector<const double *> rowptrs = std::vector<const double *>(7);
  std::vector<double> hessfactors = std::vector<double>(7), gradfactors = std::vector<double>(7),
                      rowswork = std::vector<double>(zrowswork(kParms));
  znrwork work{};
  qrn_fitctx ctx{};
};

void *write_records() {
  void *file = nullptr;
  qvufopen(&file, nullptr);
  for (int32_t i = 0; i < kRecords; ++i) {
    const double r[6] = {1.0 + 0.1 * (i % 3), 1.0, (i % 3 == 0 || i % 7 == 0) ? 1.0 : 0.0, 1.0, std::sin(1.3 * i),
                         std::cos(0.7 * i)};
    qvufwrite(file, r, kLength);
  }
  return file;
}

TEST(FitPasses, TheObjectiveAfterDerivativesBringsThemAlongAndBacktrackingDoesNot) {
  zuv::test::TestHost host;
  host.run([] {
    Fit f(write_records());
    set_sse_flags(0x20);  // inexact, as any run of the module has it by the fit
    f.at(-0.5, 0.0, 0.0);
    const double f0 = qrn_lr_loglik(&f.ctx);  // the optimiser's start
    EXPECT_EQ(1, f.ctx.passes);
    EXPECT_EQ(2, f.ctx.lastkind);
    qrn_lr_gradhess(&f.ctx);  // at the same point: stored
    EXPECT_EQ(1, f.ctx.passes);
    const std::vector<uint64_t> d0 = f.derivatives();

    f.at(-0.4, 0.3, -0.2);  // a first trial: the derivatives along
    qrn_lr_loglik(&f.ctx);
    EXPECT_EQ(2, f.ctx.passes);
    EXPECT_EQ(2, f.ctx.lastkind);
    f.at(-0.45, 0.15, -0.1);  // backtracking: the objective alone
    const double f2 = qrn_lr_loglik(&f.ctx);
    EXPECT_EQ(3, f.ctx.passes);
    EXPECT_EQ(1, f.ctx.lastkind);
    qrn_lr_gradhess(&f.ctx);  // accepted: its derivatives are a pass of their own
    EXPECT_EQ(4, f.ctx.passes);
    EXPECT_EQ(f2, qrn_lr_loglik(&f.ctx));
    EXPECT_EQ(4, f.ctx.passes);

    // Back at the start the bits are what they were, and the guarded kernels give them too.
    Fit g(f.blocks.file);
    g.ctx.unguarded = 0;
    g.at(-0.5, 0.0, 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(f0), std::bit_cast<uint64_t>(qrn_lr_loglik(&g.ctx)));
    EXPECT_EQ(1, g.ctx.lastkind);  // a guarded pass reads only what it is asked for
    qrn_lr_gradhess(&g.ctx);
    EXPECT_EQ(2, g.ctx.passes);
    EXPECT_EQ(d0, g.derivatives());

    // An invalid flag the caller had before does not keep the pass guarded, and stays set.
    set_sse_flags(0x21);
    Fit h(f.blocks.file);
    h.at(-0.5, 0.0, 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(f0), std::bit_cast<uint64_t>(qrn_lr_loglik(&h.ctx)));
    EXPECT_EQ(1, h.ctx.passes);
    EXPECT_EQ(2, h.ctx.lastkind);
    EXPECT_EQ(0x21u, _mm_getcsr() & 0x3Fu);
    EXPECT_EQ(d0, h.derivatives());
    set_sse_flags(0x20);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(FitPasses, APassThatSetsANewFlagIsRedoneGuardedAndTheRestStaysGuarded) {
  zuv::test::TestHost host;
  host.run([] {
    void *file = write_records();
    Fit watched(file), guarded(file);
    guarded.ctx.unguarded = 0;
    guarded.at(-0.5, 0.2, 0.1);
    set_sse_flags(0x20);
    const double want = qrn_lr_loglik(&guarded.ctx);
    qrn_lr_gradhess(&guarded.ctx);
    const unsigned want_word = _mm_getcsr();

    set_sse_flags(0);  // the pass sets inexact, which the caller lacks: redone from the caller's word
    watched.at(-0.5, 0.2, 0.1);
    EXPECT_EQ(std::bit_cast<uint64_t>(want), std::bit_cast<uint64_t>(qrn_lr_loglik(&watched.ctx)));
    EXPECT_EQ(2, watched.ctx.passes);
    EXPECT_EQ(0, watched.ctx.unguarded);
    EXPECT_EQ(1, watched.ctx.lastkind);  // the redo read what was asked for, no more
    EXPECT_EQ(want_word, _mm_getcsr());  // the flags of a guarded pass, inexact among them
    qrn_lr_gradhess(&watched.ctx);
    EXPECT_EQ(3, watched.ctx.passes);
    EXPECT_EQ(guarded.derivatives(), watched.derivatives());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace

}  // namespace fit_passes_test
