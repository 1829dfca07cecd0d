// The unguarded axpy kernels against the guarded ones, and the watch of a run of them.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <xmmintrin.h>

#include "host/missing.h"
#include "numeric/fpwatch.h"
#include "numeric/kernels.h"
#include "tests/numeric/fp_support.h"

namespace fpwatch_test {

namespace {

using quarnel_test::BlasStandIn;
using quarnel_test::RaiseLog;

const double kInf = std::numeric_limits<double>::infinity();

double bits(uint64_t b) { return std::bit_cast<double>(b); }
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
  }
  return true;
}

// Values of every kind the arithmetic treats apart: ordinary ones of wide range, signed
// zeros, subnormals, the extremes, infinities and NaNs of both signs and other payloads.
double sample(std::mt19937_64 &rng) {
  static const double special[] = {0.0,
                                   -0.0,
                                   5e-324,
                                   -2.5e-310,
                                   DBL_MIN,
                                   DBL_MAX,
                                   -DBL_MAX,
                                   kInf,
                                   -kInf,
                                   bits(0x7FF8000000000000),
                                   bits(0xFFF8000000000000),
                                   bits(0x7FF80000DEAD0001),
                                   bits(0xFFF4000000000002)};
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_real_distribution<double> mag(-300, 300), unit(-1, 1);
  if (kind(rng) == 0) return special[std::uniform_int_distribution<size_t>(0, std::size(special) - 1)(rng)];
  return unit(rng) * std::pow(10.0, mag(rng));
}

// MXCSR's flags set to exactly these (feraiseexcept may raise in the x87 unit instead).
constexpr unsigned kAllFlags = 0x3F;
void set_flags(unsigned flags) { _mm_setcsr((_mm_getcsr() & ~kAllFlags) | flags); }

// Masks and rounding as the module runs them, and no flag set; so again at the end.
struct CleanFlags {
  CleanFlags() { set_flags(0); }
  ~CleanFlags() {
    fedisableexcept(FE_ALL_EXCEPT);
    set_flags(0);
  }
};

TEST(Unguarded, AxpyAndRankOneEqualTheGuardedFormsBitForBit) {
  RaiseLog raised;  // overflows and invalid operations of the guarded calls go on
  CleanFlags clean;
  std::mt19937_64 rng(15);
  for (int round = 0; round < 400; ++round) {
    for (int n : {0, 1, 2, 3, 4, 5, 7, 12, 13}) {
      std::vector<double> x(n), y(n);
      for (double &v : x) v = sample(rng);
      for (double &v : y) v = sample(rng);
      const double a = round % 5 == 0 ? sample(rng) : std::uniform_real_distribution<double>(-3, 3)(rng);
      std::vector<double> guarded = y, unguarded = y;
      zaxpy(guarded.data(), x.data(), n, a);
      zaxpyu(unguarded.data(), x.data(), n, a);
      ASSERT_TRUE(same_bits(guarded, unguarded)) << "axpy n=" << n << " a=" << a << " round " << round;

      // Rank-one updates of packed rows, with zero elements as CLASS columns have them.
      for (double &v : x) {
        if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) v = 0.0;
      }
      std::vector<double> A(n * (n + 1) / 2);
      for (double &v : A) v = sample(rng);
      std::vector<double> Ag = A, Au = A;
      const int32_t rg = zsyrpk(x.data(), n, a, Ag.data());
      const int32_t ru = zsyrpku(x.data(), n, a, Au.data());
      ASSERT_EQ(rg, ru);
      ASSERT_TRUE(same_bits(Ag, Au)) << "rank one n=" << n << " w=" << a << " round " << round;
    }
  }
  raised.take();
  // A missing value or a zero weight leaves the matrix to both forms alike.
  std::vector<double> x = {1.0, standard_missing(), 2.0}, A(6, 1.0);
  EXPECT_EQ(zsyrpku(x.data(), 3, 1.0, A.data()), 0);
  x[1] = 3.0;
  EXPECT_EQ(zsyrpku(x.data(), 3, 0.0, A.data()), 0);
  EXPECT_EQ(A, std::vector<double>(6, 1.0));
}

// Sums begun from +0 over rows of every kind: finite values of wide range with zeros among them,
// rows with a missing value, which both forms skip, and rows with infinities and NaNs; weights
// and factors of every kind. Enough rows to fill several panels, of orders up to one whose panel is short.
TEST(Unguarded, ManyRowsAtOnceEqualRowAfterRowBitForBit) {
  CleanFlags clean;
  std::mt19937_64 rng(23);
  constexpr unsigned kWatched = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
  for (int round = 0; round < 80; ++round) {
    zrowswide = round % 2;  // the AVX form where the processor has it, and the SSE2 form
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 17, 40, 300}) {
      const int m = round % 3 == 0 ? 1 + round % 7 : 70 + round;
      std::vector<std::vector<double>> rows(m, std::vector<double>(n));
      std::vector<const double *> x(m);
      std::vector<double> w(m), a(m);
      for (int r = 0; r < m; ++r) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        for (double &v : rows[r]) {
          v = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 0.0 : sample(rng);
          if (kind > 1 && !std::isfinite(v)) v = std::uniform_real_distribution<double>(-1e3, 1e3)(rng);
        }
        if (kind == 1) rows[r][n / 2] = standard_missing();
        x[r] = rows[r].data();
        w[r] = kind == 2 ? 0.0 : r % 4 == 0 ? sample(rng) : std::uniform_real_distribution<double>(-4, 4)(rng);
        a[r] = kind == 3 ? 0.0 : r % 5 == 0 ? sample(rng) : std::uniform_real_distribution<double>(-4, 4)(rng);
      }
      std::vector<double> one(n * (n + 1) / 2, 0.0), many = one, yone(n, 0.0), ymany = yone;
      std::vector<double> work(zrowswork(n));
      set_flags(0);
      int32_t used = 0;
      for (int r = 0; r < m; ++r) used += zsyrpku(x[r], n, w[r], one.data());
      for (int r = 0; r < m; ++r) zaxpyu(yone.data(), x[r], n, a[r]);
      const unsigned flags_one = _mm_getcsr() & kWatched;
      set_flags(0);
      ASSERT_EQ(used, zsyrkpku(x.data(), w.data(), m, n, many.data(), work.data()));
      zaxpymu(ymany.data(), x.data(), a.data(), m, n, work.data());
      // A flag of row after row is raised at once too; at once may raise one more (a term of
      // a lane that goes nowhere), which only makes the watch redo the run guarded.
      EXPECT_EQ(flags_one, flags_one & _mm_getcsr()) << "n=" << n << " round " << round;
      ASSERT_TRUE(same_bits(one, many)) << "rank update n=" << n << " m=" << m << " round " << round;
      ASSERT_TRUE(same_bits(yone, ymany)) << "axpys n=" << n << " m=" << m << " round " << round;

      // The same rows a part of the tiles at a time: the whole triangle, or cut in three at
      // places that vary.
      const int tiles = zpaneltiles(n);
      std::vector<int> cuts = {0, tiles};
      if (round % 4 >= 2) cuts = {0, tiles / (2 + round % 3), tiles / 2 + round % 2, tiles};
      std::vector<double> parts(one.size(), 0.0);
      for (size_t part = 0; part + 1 < cuts.size(); ++part) {
        const int32_t part_used =
            zsyrkpkutiles(x.data(), w.data(), m, n, parts.data(), work.data(), cuts[part], cuts[part + 1]);
        ASSERT_EQ(used, part_used);
      }
      ASSERT_TRUE(same_bits(one, parts)) << "tiles n=" << n << " m=" << m << " round " << round;
    }
  }
  zrowswide = 1;
}

TEST(Unguarded, NeverCallsTheLibraryOrTheHook) {
  RaiseLog raised;
  BlasStandIn blas;
  CleanFlags clean;
  std::vector<double> x(6, DBL_MAX), y(6, DBL_MAX), A(21, DBL_MAX);
  zaxpyu(y.data(), x.data(), 6, 2.0);
  zsyrpku(x.data(), 6, 2.0, A.data());
  EXPECT_EQ(blas.daxpy_calls(), 0);
  EXPECT_TRUE(raised.take().empty());
  EXPECT_TRUE(std::isinf(y[5]));
  EXPECT_NE(_mm_getcsr() & FE_OVERFLOW, 0u);  // left for the watch to see
}

TEST(Watch, ARunThatSetsNothingNewStandsAndOneThatDoesIsUndone) {
  CleanFlags clean;
  struct Case {
    const char *name;
    int caller;   // flags the caller had
    double x, a;  // one unguarded axpy of these
    int32_t redo;
  } cases[] = {
      {"exact arithmetic", 0, 1.5, 2.0, 0},      {"inexact, the caller's already", FE_INEXACT, 0.1, 3.0, 0},
      {"inexact, new", 0, 0.1, 3.0, 1},          {"underflow, new", FE_INEXACT, 1e-300, 1e-300, 1},
      {"overflow", FE_INEXACT, DBL_MAX, 4.0, 1},
  };
  for (const Case &c : cases) {
    set_flags(c.caller);
    const unsigned before = _mm_getcsr();
    zfpwatch w;
    ASSERT_EQ(zfpwatchstart(&w), 1) << c.name;
    std::vector<double> x(4, c.x), y(4, c.x);
    zaxpyu(y.data(), x.data(), 4, c.a);
    const unsigned after_run = _mm_getcsr();
    EXPECT_EQ(zfpwatchend(&w), c.redo) << c.name;
    // Undone: the caller's word is back. Standing: the run set nothing the caller lacked.
    EXPECT_EQ(_mm_getcsr(), before) << c.name;
    if (!c.redo) {
      EXPECT_EQ(after_run, before) << c.name;
    }
  }
  // inf - inf inside the run is an invalid operation.
  set_flags(FE_INEXACT);
  zfpwatch w;
  ASSERT_EQ(zfpwatchstart(&w), 1);
  std::vector<double> x(3, kInf), y(3, -kInf);
  zaxpyu(y.data(), x.data(), 3, 1.0);
  EXPECT_EQ(zfpwatchend(&w), 1);
  EXPECT_EQ(_mm_getcsr() & kAllFlags, unsigned{FE_INEXACT});
}

TEST(Watch, IsRefusedWhereTheGuardedCallsCouldDoOtherwise) {
  CleanFlags clean;
  zfpwatch w;
  {
    BlasStandIn blas;  // a library other than the reference one
    EXPECT_EQ(zfpwatchstart(&w), 0);
  }
  feenableexcept(FE_INVALID);  // a trap would fire outside any guard
  EXPECT_EQ(zfpwatchstart(&w), 0);
  fedisableexcept(FE_ALL_EXCEPT);
  // A refused watch leaves the word alone and asks for no redo.
  {
    BlasStandIn blas;
    set_flags(FE_INVALID | FE_INEXACT);
    const unsigned word = _mm_getcsr();
    EXPECT_EQ(zfpwatchstart(&w), 0);
    EXPECT_EQ(_mm_getcsr(), word);
    EXPECT_EQ(zfpwatchend(&w), 0);
    EXPECT_EQ(_mm_getcsr(), word);
  }
  // Rounding other than to nearest: a sum of zeros may be -0 there, which the kernels of many
  // rows do not keep as a row-by-row update does.
  _mm_setcsr(_mm_getcsr() | 0x2000);  // toward minus infinity
  EXPECT_EQ(zfpwatchstart(&w), 0);
  _mm_setcsr(_mm_getcsr() & ~0x6000u);
  set_flags(FE_INEXACT | FE_UNDERFLOW);  // flags no guard reports do not stand in the way
  EXPECT_EQ(zfpwatchstart(&w), 1);
  EXPECT_EQ(zfpwatchend(&w), 0);
}

TEST(Watch, TheCallersFaultFlagsAreSetAsideForTheRunAndPutBack) {
  CleanFlags clean;
  for (unsigned flag : {FE_OVERFLOW, FE_DIVBYZERO, FE_INVALID}) {
    set_flags(flag | FE_INEXACT);
    const unsigned word = _mm_getcsr();
    zfpwatch w;
    ASSERT_EQ(zfpwatchstart(&w), 1) << flag;
    EXPECT_EQ(_mm_getcsr(), word & ~flag) << flag;  // so that the run's own would show
    std::vector<double> x(4, 1.5), y(4, 2.0);
    zaxpyu(y.data(), x.data(), 4, 2.0);  // exact: nothing new
    EXPECT_EQ(zfpwatchend(&w), 0) << flag;
    EXPECT_EQ(_mm_getcsr(), word) << flag;
    // A fault of the run itself shows although the caller had one: redone, from its word.
    ASSERT_EQ(zfpwatchstart(&w), 1) << flag;
    std::vector<double> big(4, DBL_MAX), more(4, DBL_MAX);
    zaxpyu(more.data(), big.data(), 4, 4.0);
    EXPECT_EQ(zfpwatchend(&w), 1) << flag;
    EXPECT_EQ(_mm_getcsr(), word) << flag;
  }
}

// A share of a watched run on another thread computes in the run's word, so a flag the run's
// start lacked shows there as on the caller's thread, and the thread keeps its own word.
TEST(Watch, AShareOnAnotherThreadSeesTheFlagsTheRunWouldSee) {
  CleanFlags clean;
  struct Case {
    unsigned caller;  // the caller's flags when the run starts
    double a;         // the share's factor: 2 is exact, 0.1 inexact, 4 overflows DBL_MAX
    double x;
    int redo;
  } cases[] = {
      {FE_INEXACT, 2.0, 1.5, 0},                    // nothing new
      {FE_INEXACT, 0.1, 1.0 / 3.0, 0},              // inexact, which the caller has
      {0, 0.1, 1.0 / 3.0, 1},                       // inexact, which the caller lacks
      {FE_INEXACT | FE_OVERFLOW, 4.0, DBL_MAX, 1},  // an overflow of the share's own
  };
  for (const Case &c : cases) {
    set_flags(c.caller);
    zfpwatch run;
    ASSERT_EQ(1, zfpwatchstart(&run));
    const unsigned runword = _mm_getcsr();
    unsigned inside = 0, after = 0, before = 0;
    int redo = -1;
    std::thread([&] {
      _mm_setcsr(0x1F80 | FE_DIVBYZERO);  // a word of the thread's own
      before = _mm_getcsr();
      zfpwatch share;
      zfpwatchjoin(&run, &share);
      inside = _mm_getcsr();
      std::vector<double> x(2, c.x), y(2, 0.0);
      zaxpyu(y.data(), x.data(), 2, c.a);
      redo = zfpwatchleave(&run, &share);
      after = _mm_getcsr();
    }).join();
    EXPECT_EQ(runword, inside) << c.caller;
    EXPECT_EQ(c.redo, redo) << c.caller << " " << c.a;
    EXPECT_EQ(before, after) << c.caller;
    EXPECT_EQ(0, zfpwatchend(&run)) << c.caller;  // the caller's own thread did nothing new
  }
}

}  // namespace

}  // namespace fpwatch_test
