// The fit's passes shared by a team against the passes on one thread: the same objective,
// gradient, Hessian and cross-products, bit for bit, for any number of members, on records
// with every kind of row the passes tell apart; and the guarded redo of a share that set a flag.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "analysis/fit.h"
#include "analysis/fit_team.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/fpwatch.h"
#include "numeric/kernels.h"
#include "state/blockread.h"
#include "tests/support/float_bits.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"
#include "zuv/runtime/step.h"

namespace fit_team_test {

namespace {

constexpr int32_t kWidth = 7;                   // design columns, the intercept's first
constexpr uint32_t kLength = 8 * (3 + kWidth);  // weight, freq, treatment, design row
constexpr int32_t kPerBlock = 64;

using zuv::test::bits_of;
using zuv::test::set_sse_flags;

// What the records hold besides ordinary rows.
struct Records {
  int32_t count;
  bool missing;  // rows with a missing design value, which the passes leave out
  bool zeros;    // weights of 0 and columns of zeros
  // One weight the Hessian's kernel takes alone: a quiet NaN that is no host missing value,
  // which spreads without a flag, or one whose factors overflow (redone guarded, which raises).
  enum { none, nan, huge } odd_weight;
};

void *write_records(const Records &r) {
  std::mt19937_64 rng(29);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  void *file = nullptr;
  qvufopen(&file, nullptr);
  for (int32_t i = 0; i < r.count; ++i) {
    double rec[3 + kWidth];
    rec[0] = r.zeros && i % 11 == 0 ? 0.0 : 0.5 + unit(rng);
    if (r.odd_weight != Records::none && i == r.count / 3) {
      rec[0] = r.odd_weight == Records::huge ? 1e308 : std::bit_cast<double>(0x7FF8000000000123ull);
    }
    rec[1] = 1.0 + (i % 4 == 0);
    double *x = rec + 3;
    x[0] = 1.0;
    for (int32_t j = 1; j < kWidth; ++j) x[j] = normal(rng) * (j == 3 ? 40.0 : 1.0);
    if (r.zeros && i % 5 == 0) x[2] = 0.0;
    x[kWidth - 1] = i % 3 == 0 ? 1.0 : 0.0;  // an indicator
    if (r.missing && i % 97 == 13) x[1 + i % (kWidth - 1)] = standard_missing();
    const double eta = 0.3 * x[1] - 0.2 * x[2] + 0.01 * x[3] + 0.5 * x[kWidth - 1];
    rec[2] = unit(rng) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
    qvufwrite(file, rec, kLength);
  }
  return file;
}

// One fit context over the records, with its own arrays, and with a team of members or none.
struct Fit {
  Fit(void *file, int32_t nrecords, const std::vector<int32_t> &kept, int32_t members, qrn_run *run)
      : run(run), keep(kept), k(static_cast<int32_t>(kept.size())) {
    blocks.file = file;
    blocks.buffer = buffer.data();
    blocks.length = kLength;
    blocks.perblock = kPerBlock;
    blocks.nrecords = nrecords;
    parm.assign(k, 0.0);
    grad.assign(k, 0.0);
    hess.assign(k * (k + 1) / 2, 0.0);
    lastparm.assign(k, 0.0);
    rows.assign(static_cast<size_t>(kPerBlock) * k, 0.0);
    rowswork.assign(zrowswork(kWidth), 0.0);
    work.parm = parm.data();
    work.grad = grad.data();
    work.hess = hess.data();
    ctx.work = &work;
    ctx.k = k;
    ctx.width = kWidth;
    ctx.keep = keep.data();
    ctx.terms = terms.data();
    ctx.rows = k < kWidth ? rows.data() : nullptr;
    ctx.nused = nrecords;
    ctx.records = &blocks;
    ctx.fields = &fields;
    ctx.lastparm = lastparm.data();
    ctx.rowptrs = rowptrs.data();
    ctx.hessfactors = hessfactors.data();
    ctx.gradfactors = gradfactors.data();
    ctx.rowswork = rowswork.data();
    ctx.unguarded = 1;
    if (members > 1) {
      team = qrn_fitteam_new(run, file, kLength, nrecords, kWidth, members);
      ctx.team = team;
    }
  }
  ~Fit() { qrn_fitteam_free(run, team); }
  std::vector<uint64_t> derivatives() const {
    std::vector<uint64_t> d = bits_of(grad.data(), k), h = bits_of(hess.data(), k * (k + 1) / 2);
    d.insert(d.end(), h.begin(), h.end());
    return d;
  }

  qrn_run *run;
  qrn_fitteam *team = nullptr;
  std::vector<int32_t> keep;
  int32_t k;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kPerBlock * kLength);
  qrn_recblocks blocks{};
  const qrn_lregfields fields{0, 8, 16, 24};
  std::vector<double> parm, grad, hess, lastparm, rows, rowswork;
  std::vector<qrn_fitterm> terms = std::vector<qrn_fitterm>(kPerBlock);
  std::vector<const double *> rowptrs = std::vector<const double *>(kPerBlock);
  std::vector<double> hessfactors = std::vector<double>(kPerBlock), gradfactors = std::vector<double>(kPerBlock);
  znrwork work{};
  qrn_fitctx ctx{};
};

// What a sequence of requests leaves: each objective, the derivatives, the passes and what
// the last one stored, and whether the passes stayed unguarded.
struct Outcome {
  std::vector<uint64_t> values;
  int32_t passes, lastkind, unguarded;
};

Outcome requests(Fit &f) {
  Outcome o;
  const double points[3][kWidth] = {{-0.4, 0.1, -0.1, 0.0, 0.2, 0.05, 0.3},
                                    {-0.3, 0.25, -0.15, 0.01, 0.1, 0.0, 0.45},
                                    {-0.35, 0.2, -0.12, 0.008, 0.15, 0.02, 0.4}};
  for (const auto &point : points) {
    for (int32_t j = 0; j < f.k; ++j) f.parm[j] = point[j];
    o.values.push_back(std::bit_cast<uint64_t>(qrn_lr_loglik(&f.ctx)));  // the derivatives come along
    const std::vector<uint64_t> d = f.derivatives();
    o.values.insert(o.values.end(), d.begin(), d.end());
    f.parm[0] += 0.01;  // backtracking: the objective alone
    o.values.push_back(std::bit_cast<uint64_t>(qrn_lr_loglik(&f.ctx)));
    qrn_lr_gradhess(&f.ctx);
    const std::vector<uint64_t> e = f.derivatives();
    o.values.insert(o.values.end(), e.begin(), e.end());
  }
  o.passes = f.ctx.passes;
  o.lastkind = f.ctx.lastkind;
  o.unguarded = f.ctx.unguarded;
  return o;
}

// A run whose pools the test owns, every block of them going with it.
struct TestRun {
  zuv::test::TestPool pool;
  qrn_run run{};
  TestRun() { run.pool = run.pool2 = pool.pool(); }
};

TEST(FitTeam, PassesOfAnyNumberOfMembersGiveTheBitsOfThePassOnOneThread) {
  struct Case {
    Records records;
    std::vector<int32_t> kept;  // the model's columns: all, or with some dropped
    unsigned flags;             // the caller's flags: inexact, or none so that the passes are redone
  } cases[] = {
      {{3000, false, false, Records::none}, {0, 1, 2, 3, 4, 5, 6}, 0x20},
      {{2900, true, true, Records::none}, {0, 1, 2, 3, 4, 5, 6}, 0x20},
      {{2777, true, false, Records::none}, {0, 2, 3, 6}, 0x20},
      {{3001, false, true, Records::nan}, {0, 1, 2, 3, 4, 5, 6}, 0x20},
      {{2500, true, true, Records::none}, {0, 1, 2, 3, 4, 5, 6}, 0x00},
      {{140000, true, true, Records::none}, {0, 1, 2, 4, 5, 6}, 0x20},  // blocks of the sums, the last short
  };
  zuv::test::TestHost host;
  host.run([&] {
    TestRun owner;
    qrn_run *run = &owner.run;
    for (const Case &c : cases) {
      void *file = write_records(c.records);
      set_sse_flags(c.flags);
      Fit alone(file, c.records.count, c.kept, 1, run);
      const Outcome want = requests(alone);
      const unsigned want_word = _mm_getcsr();
      ASSERT_EQ(c.flags == 0 ? 0 : 1, want.unguarded) << c.records.count;
      for (const int32_t members : {2, 3, 7}) {
        set_sse_flags(c.flags);
        Fit shared(file, c.records.count, c.kept, members, run);
        ASSERT_NE(nullptr, shared.team) << members;
        const Outcome got = requests(shared);
        EXPECT_EQ(want.values, got.values) << c.records.count << " records, " << members << " members";
        EXPECT_EQ(want.passes, got.passes) << members;
        EXPECT_EQ(want.lastkind, got.lastkind) << members;
        EXPECT_EQ(want.unguarded, got.unguarded) << members;
        EXPECT_EQ(want_word, _mm_getcsr()) << members;
      }
      qvufclose(file, 0);
    }
    set_sse_flags(0x20);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(FitTeam, CrossProductsAndTotalsOfAnyNumberOfMembersAreThoseOfTheKernelOverEveryRow) {
  zuv::test::TestHost host;
  host.run([] {
    TestRun owner;
    qrn_run *run = &owner.run;
    for (const Records &r : {Records{3000, true, true, Records::none}, Records{2600, false, false, Records::nan},
                             Records{2600, false, true, Records::huge}, Records{140000, false, true, Records::none}}) {
      void *file = write_records(r);
      // The pass on one thread: the kernel of many rows over every record, the totals in order.
      std::vector<double> want(kWidth * (kWidth + 1) / 2, 0.0), work(zrowswork(kWidth));
      double want_total[2] = {0.0, 0.0};
      qvufreset(file, qvuf_rewind);
      const void *at = nullptr;
      ASSERT_EQ(0, qvufview(file, static_cast<int32_t>(r.count * kLength), &at));
      std::vector<const double *> x(r.count);
      std::vector<double> w(r.count);
      for (int32_t i = 0; i < r.count; ++i) {
        const auto *rec = static_cast<const double *>(at) + static_cast<int64_t>(i) * (3 + kWidth);
        x[i] = rec + 3;
        w[i] = rec[0] * rec[1];
        want_total[rec[2] > 0.5 ? 1 : 0] += w[i];
      }
      set_sse_flags(0x20);
      zfpwatch watch{};
      ASSERT_EQ(1, zfpwatchstart(&watch));
      zsyrkpku(x.data(), w.data(), r.count, kWidth, want.data(), work.data());
      const int32_t want_redo = zfpwatchend(&watch);
      EXPECT_EQ(r.odd_weight == Records::huge ? 1 : 0, want_redo);
      const qrn_lregfields fields{0, 8, 16, 24};
      for (const int32_t members : {2, 5}) {
        qrn_fitteam *team = qrn_fitteam_new(run, file, kLength, r.count, kWidth, members);
        ASSERT_NE(nullptr, team);
        std::vector<double> got(want.size(), -1.0);
        double total[2] = {-1.0, -1.0};
        set_sse_flags(0x20);
        ASSERT_EQ(1, zfpwatchstart(&watch));
        const int32_t redo = qrn_fitteam_cross(team, &fields, kWidth, got.data(), total, &watch);
        EXPECT_EQ(want_redo, zfpwatchend(&watch) | redo) << members;
        EXPECT_EQ(bits_of(want.data(), static_cast<int32_t>(want.size())),
                  bits_of(got.data(), static_cast<int32_t>(got.size())))
            << members << " members";
        EXPECT_EQ(bits_of(want_total, 2), bits_of(total, 2)) << members;
        qrn_fitteam_free(run, team);
      }
      qvufclose(file, 0);
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(FitTeam, AGroupTooSmallForItsMembersTakesFewerOrNone) {
  EXPECT_EQ(1, qrn_fitteam_members(8, 3000));
  EXPECT_EQ(2, qrn_fitteam_members(8, 4096));
  EXPECT_EQ(4, qrn_fitteam_members(4, 1000000));
  EXPECT_EQ(1, qrn_fitteam_members(1, 1000000));
}

}  // namespace

}  // namespace fit_team_test
