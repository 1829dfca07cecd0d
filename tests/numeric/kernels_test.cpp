// Vector kernels, the axpy family and the floating-point guard around daxpy.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "numeric/kernels.h"
#include "tests/numeric/fp_support.h"

namespace kernels_test {

namespace {

using quarnel_test::BlasStandIn;
using quarnel_test::RaiseLog;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

std::vector<double> random_vector(std::mt19937_64 &rng, int n, double spread) {
  std::uniform_real_distribution<double> mag(-spread, spread);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &x : v) x = unit(rng) * std::pow(10.0, mag(rng));
  return v;
}

TEST(Dot, PairwiseOrderFixesTheResult) {
  // Added one by one the products give 1; in pairs each pair rounds to +-1e16 and the sum is 0.
  const double x[] = {1e16, 1.0, -1e16, 1.0};
  const double ones[] = {1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(zddot(x, ones, 4), 0.0);
  EXPECT_EQ(zddotstride(x, 1, ones, 4), 1.0);
  // The wide forms: ((1e16 + 1) + (-1e16 + 1)) is 0 as well.
  EXPECT_EQ(zddotavx(x, ones, 4), 0.0);
  EXPECT_EQ(zddot(x, ones, 0), 0.0);
  EXPECT_EQ(zddot(x, ones, -3), 0.0);
  EXPECT_EQ(zddot(x, ones, 1), 1e16);
  EXPECT_EQ(zddot(x, ones, 3), 0.0);  // (1e16 + 1), then -1e16 alone
}

TEST(Dot, MatchesThePairModelBitForBit) {
  std::mt19937_64 rng(11);
  for (int n : {2, 3, 7, 16, 101}) {
    const std::vector<double> x = random_vector(rng, n, 8.0), y = random_vector(rng, n, 8.0);
    double pairs = 0.0, quads = 0.0;
    for (int k = 0; k + 1 < n; k += 2) pairs += x[k] * y[k] + x[k + 1] * y[k + 1];
    if (n % 2) pairs += x[n - 1] * y[n - 1];
    int k = 0;
    for (; k + 3 < n; k += 4) {
      quads += (x[k] * y[k] + x[k + 1] * y[k + 1]) + (x[k + 2] * y[k + 2] + x[k + 3] * y[k + 3]);
    }
    double tail = 0.0;
    for (; k + 1 < n; k += 2) tail += x[k] * y[k] + x[k + 1] * y[k + 1];
    if (k < n) tail += x[k] * y[k];
    quads += tail;
    EXPECT_TRUE(same_bits(zddot(x.data(), y.data(), n), pairs)) << n;
    EXPECT_TRUE(same_bits(zddotavx(x.data(), y.data(), n), quads)) << n;
    EXPECT_TRUE(same_bits(zddotavx2(x.data(), y.data(), n), quads)) << n;
  }
}

TEST(Sum, PartialSumsAreExactOnRepresentableSums) {
  std::vector<double> v(37);
  for (int i = 0; i < 37; ++i) v[i] = i - 10;
  EXPECT_EQ(zdsum(v.data(), 37), 37.0 * 36 / 2 - 370);
  EXPECT_EQ(zdsum(v.data(), 0), 0.0);
  EXPECT_EQ(zdsum(v.data(), 3), -27.0);
}

// Each axpy-family operation seen through one signature: y is updated from x with factor a.
struct AxpyCase {
  const char *name;
  int incx, incy;  // strides the operation reads x and writes y with
  bool in_place;   // whether n >= 3 goes through daxpy
  void (*run)(std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out);
};

const AxpyCase kAxpyCases[] = {
    {"zaxpy", 1, 1, true,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       zaxpy(y.data(), x.data(), n, a), out = y;
     }},
    {"zaxpyix", 2, 1, true,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       zaxpyix(y.data(), x.data(), 2, n, a), out = y;
     }},
    {"zaxpyiy", 1, 3, true,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       zaxpyiy(y.data(), 3, x.data(), n, a), out = y;
     }},
    {"zaxpy3 in place", 1, 1, true,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       zaxpy3(y.data(), y.data(), x.data(), n, a), out = y;
     }},
    {"zaxpy3 to another array", 1, 1, false,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       out.assign(y.size(), -7.0);
       zaxpy3(out.data(), y.data(), x.data(), n, a);
     }},
    {"zaxpyto", 1, 1, false,
     [](std::vector<double> &y, const std::vector<double> &x, int n, double a, std::vector<double> &out) {
       out.assign(y.size(), -7.0);
       zaxpyto(out.data(), y.data(), x.data(), n, a);
     }},
};

TEST(Axpy, EveryFormAndLengthAndFactor) {
  RaiseLog raised;
  BlasStandIn blas;
  std::mt19937_64 rng(5);
  for (const AxpyCase &c : kAxpyCases) {
    for (int n : {0, 1, 2, 3, 13}) {
      for (double a : {0.0, kNaN, 2.0}) {
        std::vector<double> x = random_vector(rng, 40, 3.0), y = random_vector(rng, 40, 3.0);
        if (a == 0.0 && n > 0) x[0] = kInf, x[c.incx * (n - 1)] = kNaN;  // a = 0 never reads x
        const std::vector<double> y0 = y;
        std::vector<double> out;
        const int calls = blas.daxpy_calls();
        c.run(y, x, n, a, out);
        const bool copies = !c.in_place;  // the out-of-place forms write only y's n elements
        for (int i = 0; i < 40; ++i) {
          double want = copies ? -7.0 : y0[i];
          const bool touched = copies ? i < n : i % c.incy == 0 && i / c.incy < n;
          if (touched) {
            const int k = copies ? i : i / c.incy;
            want = a == 0.0 ? y0[i] : x[k * c.incx] * a + y0[i];
          }
          EXPECT_TRUE(same_bits(out[i], want) || (std::isnan(out[i]) && std::isnan(want)))
              << c.name << " n=" << n << " a=" << a << " i=" << i;
        }
        const bool library = c.in_place && n >= 3 && a != 0.0;
        EXPECT_EQ(blas.daxpy_calls() - calls, library ? 1 : 0) << c.name << " n=" << n;
      }
    }
  }
  EXPECT_TRUE(raised.take().empty());  // NaN factors are quiet: nothing is raised
}

struct GuardCase {
  int flags;          // raised by the stand-in daxpy
  uint32_t expected;  // 0: nothing raised
};

TEST(Guard, RaisesTheFirstFaultInPriorityOrder) {
  const GuardCase cases[] = {
      {FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID, qvexc_flt_overflow},
      {FE_OVERFLOW | FE_DIVBYZERO, qvexc_flt_overflow},
      {FE_DIVBYZERO | FE_INVALID, qvexc_flt_divide_by_zero},
      {FE_INVALID, qvexc_flt_invalid},
      {FE_UNDERFLOW | FE_INEXACT, 0},
      {0, 0},
  };
  RaiseLog raised;
  BlasStandIn blas;
  std::vector<double> x(5, 1.0), y(5, 1.0);
  for (const GuardCase &c : cases) {
    for (int caller_flags : {0, FE_INEXACT, FE_INVALID | FE_INEXACT, FE_OVERFLOW}) {
      feclearexcept(FE_ALL_EXCEPT);
      feraiseexcept(caller_flags);
      blas.raise_after_call(c.flags);
      zaxpy(y.data(), x.data(), 5, 0.5);
      // The caller's flags are exactly as they were, and no trap was unmasked.
      EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), caller_flags) << c.flags << "/" << caller_flags;
      EXPECT_EQ(fegetexcept(), 0);
      const std::vector<uint32_t> codes = raised.take();
      if (c.expected == 0) {
        EXPECT_TRUE(codes.empty()) << c.flags << "/" << caller_flags;
      } else {
        EXPECT_EQ(codes, std::vector<uint32_t>{c.expected}) << c.flags << "/" << caller_flags;
      }
    }
  }
  feclearexcept(FE_ALL_EXCEPT);
}

TEST(Guard, EachFaultReachesTheHookFromTheCallThatRaisedIt) {
  // A guard that read the flags late, or left them set, would report a fault at a later call.
  const int raised_by_call[] = {0, FE_OVERFLOW, 0, 0, FE_DIVBYZERO, FE_INVALID, 0, FE_INEXACT, 0};
  RaiseLog raised;
  BlasStandIn blas;
  std::vector<double> x(6, 1.0), y(6, 1.0);
  feclearexcept(FE_ALL_EXCEPT);
  int call = 0;
  for (int flags : raised_by_call) {
    blas.raise_after_call(flags);
    zaxpy(y.data(), x.data(), 6, 0.25);
    const uint32_t want = flags == FE_OVERFLOW    ? qvexc_flt_overflow
                          : flags == FE_DIVBYZERO ? qvexc_flt_divide_by_zero
                          : flags == FE_INVALID   ? qvexc_flt_invalid
                                                  : 0;
    EXPECT_EQ(raised.take(), want ? std::vector<uint32_t>{want} : std::vector<uint32_t>{}) << "call " << call;
    ++call;
  }
  EXPECT_EQ(blas.daxpy_calls(), call);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(Guard, TheCallersWholeEnvironmentIsLeftAsItWas) {
  // Flags in both units, another rounding mode and an unmasked trap: a real overflow inside
  // the library is reported, does not trap, and every bit the caller had is back.
  RaiseLog raised;
  feclearexcept(FE_ALL_EXCEPT);
  fesetround(FE_UPWARD);
  feraiseexcept(FE_INEXACT | FE_INVALID);  // invalid in MXCSR, inexact in the x87 word
  feenableexcept(FE_OVERFLOW);
  const unsigned mxcsr = _mm_getcsr();
  const int flags = fetestexcept(FE_ALL_EXCEPT);
  std::vector<double> x(4, DBL_MAX), y(4, DBL_MAX);
  zaxpy(y.data(), x.data(), 4, 1.0);
  const unsigned mxcsr_after = _mm_getcsr();
  const int flags_after = fetestexcept(FE_ALL_EXCEPT);
  const int traps_after = fegetexcept();
  const int round_after = fegetround();
  fedisableexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(raised.take(), std::vector<uint32_t>{qvexc_flt_overflow});
  EXPECT_EQ(mxcsr_after, mxcsr);
  EXPECT_EQ(flags_after, flags);
  EXPECT_EQ(traps_after, FE_OVERFLOW);
  EXPECT_EQ(round_after, FE_UPWARD);
  EXPECT_TRUE(std::isinf(y[0]));
}

TEST(Guard, RealOverflowInTheLibrary) {
  RaiseLog raised;
  std::vector<double> x(4, DBL_MAX), y(4, DBL_MAX);
  zaxpy(y.data(), x.data(), 4, 1.0);
  EXPECT_EQ(raised.take(), std::vector<uint32_t>{qvexc_flt_overflow});
  EXPECT_TRUE(std::isinf(y[0]));  // the vector holds what daxpy produced
  // Infinity times zero inside daxpy is an invalid operation.
  std::vector<double> z(3, 0.0), inf(3, kInf);
  zaxpy(inf.data(), z.data(), 3, kInf);
  EXPECT_EQ(raised.take(), std::vector<uint32_t>{qvexc_flt_invalid});
}

TEST(Guard, TheHostsOwnHookEndsTheStep) {
  zuv::test::TestHost host;
  std::vector<double> x(4, DBL_MAX), y(4, DBL_MAX);
  bool returned = false;
  host.run([&] {
    zaxpy(y.data(), x.data(), 4, 1.0);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_NE(host.messages().find("floating-point overflow"), std::string::npos) << host.messages();
}

TEST(MaxAbs, LargestMagnitudes) {
  BlasStandIn blas;
  const double x[] = {1.0, -7.5, 3.0, 7.5, -2.0, 0.5};
  EXPECT_EQ(zmaxabs(x, 6), 7.5);
  EXPECT_EQ(zmaxabs(x, 1), 1.0);
  EXPECT_EQ(zmaxabs(x, 0), 0.0);
  EXPECT_EQ(blas.idamax_calls(), 2);        // an empty vector costs no library call
  EXPECT_EQ(zmaxabss(x + 1, 2, 3), 7.5);    // -7.5, 7.5, 0.5
  EXPECT_EQ(zmaxabss(x, 3, 2), 7.5);        // 1.0, 7.5
  EXPECT_EQ(zmaxabss(nullptr, 1, 0), 0.0);  // an empty vector is never read
}

TEST(Norm, ScaledEuclideanNorm) {
  std::vector<double> zero(9, 0.0);
  EXPECT_EQ(znrm2(9, 1, zero.data()), 0.0);
  EXPECT_EQ(znrm2(0, 1, zero.data()), 0.0);
  // Every other element negligible beside the largest: the norm is that magnitude.
  const double tiny[] = {1e-20, -3.0, 1e-30, 2e-18};
  EXPECT_EQ(znrm2(4, 1, tiny), 3.0);
  const double pyth[] = {3.0, 99.0, -4.0, 99.0};
  EXPECT_EQ(znrm2(2, 2, pyth), 5.0);
  // Scaling keeps huge and tiny vectors from overflowing or underflowing.
  const double huge[] = {3e300, 4e300};
  EXPECT_NEAR(znrm2(2, 1, huge) / 5e300, 1.0, 1e-15);
  const double small[] = {3e-300, -4e-300};
  EXPECT_NEAR(znrm2(2, 1, small) / 5e-300, 1.0, 1e-15);
  std::mt19937_64 rng(3);
  for (int n : {3, 10, 57}) {
    const std::vector<double> v = random_vector(rng, 2 * n, 2.0);
    for (int inc : {1, 2}) {
      long double ss = 0;
      for (int k = 0; k < n; ++k) ss += static_cast<long double>(v[k * inc]) * v[k * inc];
      const double want = static_cast<double>(std::sqrt(ss));
      EXPECT_NEAR(znrm2(n, inc, v.data()), want, 4 * n * DBL_EPSILON * want) << n << "/" << inc;
    }
  }
}

TEST(Scale, ScalesAndFills) {
  std::vector<double> v = {1.0, -2.0, 4.0};
  zscal(v.data(), v.data(), 3, -0.5);
  EXPECT_EQ(v, (std::vector<double>{-0.5, 1.0, -2.0}));
  std::vector<double> w(3, 9.0);
  zscal(w.data(), v.data(), 2, 2.0);
  EXPECT_EQ(w, (std::vector<double>{-1.0, 2.0, 9.0}));
  zdfill(3.25, w.data(), 2);
  EXPECT_EQ(w, (std::vector<double>{3.25, 3.25, 9.0}));
  zdfill(1.0, w.data(), 0);
  EXPECT_EQ(w[0], 3.25);
}

}  // namespace

}  // namespace kernels_test
