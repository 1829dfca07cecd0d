// e^x and x^y with their exceptions and statuses.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/missing.h"
#include "numeric/expow.h"
#include "tests/numeric/fp_support.h"

namespace {

using quarnel_test::RaiseLog;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const uint64_t kStandardMissingBits = std::bit_cast<uint64_t>(standard_missing());

bool is_standard_missing(double v) { return std::bit_cast<uint64_t>(v) == kStandardMissingBits; }

// Distance in units of the last place between two finite doubles of the same sign.
double ulps(double a, double b) {
  return std::fabs(static_cast<double>(std::bit_cast<int64_t>(a) - std::bit_cast<int64_t>(b)));
}

TEST(Exp, SpecialPoints) {
  RaiseLog raised;
  EXPECT_EQ(zexpchk(0.0), 1.0);
  EXPECT_EQ(zexpchk(1e-21), 1.0);
  EXPECT_EQ(zexpchk(-1e-21), 1.0);
  EXPECT_EQ(zexpchk(-709.0), 0.0);
  EXPECT_EQ(zexpchk(-kInf), 0.0);
  EXPECT_GT(zexpchk(-708.39), 0.0);
  EXPECT_TRUE(std::isnormal(zexpchk(-708.39)));
  EXPECT_TRUE(std::isfinite(zexpchk(709.78)));
  EXPECT_TRUE(std::isfinite(zexpchk(709.782712893383)));
  EXPECT_NEAR(zexpchk(1.0), M_E, 2 * DBL_EPSILON * M_E);
  EXPECT_TRUE(raised.take().empty());
  // A NaN argument gives the NaN back, and raises nothing.
  EXPECT_TRUE(std::isnan(zexpchk(kNaN)));
  EXPECT_TRUE(raised.take().empty());
}

TEST(Exp, OverflowIsRaisedForEveryOverflowingArgument) {
  RaiseLog raised;
  // Above the threshold, and in the sliver just below it where ln(DBL_MAX) is passed.
  for (double x : {709.79, 710.0, 1e10, kInf, 709.78271289339, 709.782712893385, 709.7827128933845}) {
    EXPECT_EQ(zexpchk(x), kInf) << x;  // the hook here lets the computation go on
    EXPECT_EQ(raised.take(), std::vector<uint32_t>{qvexc_flt_overflow}) << x;
  }
}

TEST(Exp, SweepAgainstTheCLibrary) {
  // The reduction r = x - k ln 2 is one multiplication and one addition with a rounded ln 2,
  // which costs accuracy in proportion to |x|: a few units in the last place for |x| near 1,
  // several hundred near the ends of the range (a relative error near 1e-13).
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-708.0, 709.7);
  std::uniform_real_distribution<double> narrow(-2.0, 2.0);
  double worst_narrow = 0.0, worst_wide = 0.0;
  for (int i = 0; i < 200000; ++i) {
    const double a = narrow(rng);
    worst_narrow = std::fmax(worst_narrow, ulps(zexpchk(a), std::exp(a)));
    const double b = wide(rng);
    const double bound = 4.0 + std::fabs(b) * 1.25;
    const double err = ulps(zexpchk(b), std::exp(b));
    worst_wide = std::fmax(worst_wide, err / bound);
    ASSERT_LE(err, bound) << b;
  }
  EXPECT_LE(worst_narrow, 3.0);
  EXPECT_LE(worst_wide, 1.0);
}

TEST(Ldexp, ExponentArithmetic) {
  EXPECT_EQ(zldexp(1.5, 3), 12.0);
  EXPECT_EQ(zldexp(-2.0, 1), -4.0);
  EXPECT_EQ(zldexp(0.75, -2), 0.1875);
  EXPECT_EQ(zldexp(0.0, 5000), 0.0);
  EXPECT_EQ(zldexp(1.0, -1024), 0.0);
  feclearexcept(FE_OVERFLOW);
  EXPECT_EQ(zldexp(-1.0, 1024), kInf);  // positive whatever the sign
  EXPECT_TRUE(fetestexcept(FE_OVERFLOW));
  feclearexcept(FE_ALL_EXCEPT);
}

TEST(PowCore, ResultsAndExceptions) {
  RaiseLog raised;
  const struct {
    double x, y, want;
    uint32_t code;  // 0: nothing raised
  } cases[] = {
      {0.0, -1.0, 0.0, 0},
      {0.0, 0.0, 1.0, 0},
      {0.0, 3.5, 0.0, 0},
      {2.0, 10.0, 1024.0, 0},
      {2.0, -2.0, 0.25, 0},
      {-2.0, 3.0, -8.0, 0},
      {-2.0, -3.0, -0.125, 0},
      {4.0, 0.5, 2.0, 0},
      {1.0, 0.37, 1.0, 0},
      {kInf, 1.5, kInf, 0},
      {1e-300, 1.5, 0.0, 0},  // a complete underflow is +0
      {0.5, 3e9, 0.0, 0},
      {-8.0, 1.0 / 3, DBL_MAX, qvexc_pow_domain},
      {-2.0, 3e9, DBL_MAX, qvexc_pow_domain},
      {2.0, 3e9, DBL_MAX, qvexc_flt_overflow},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zpowcore(c.x, c.y), c.want) << c.x << "^" << c.y;
    const std::vector<uint32_t> codes = raised.take();
    if (c.code == 0) {
      EXPECT_TRUE(codes.empty()) << c.x << "^" << c.y;
    } else {
      EXPECT_EQ(codes, std::vector<uint32_t>{c.code}) << c.x << "^" << c.y;
    }
  }
  // A non-integer power whose result overflows is the standard missing value, raising nothing,
  // not even the processor's overflow flag.
  feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(is_standard_missing(zpowcore(1e300, 1.5)));
  EXPECT_EQ(fetestexcept(FE_OVERFLOW | FE_UNDERFLOW), 0);
  EXPECT_TRUE(raised.take().empty());
  EXPECT_NEAR(zpowcore(2.0, 0.37), std::pow(2.0, 0.37), 0.0);
  EXPECT_NEAR(zpowcore(2.0, 3.0e9 / 7.0 / 1e8), std::pow(2.0, 3.0e9 / 7.0 / 1e8), 0.0);
}

TEST(Pow, StatusTable) {
  RaiseLog raised;
  const double m = standard_missing();
  const struct {
    double x, y, want;
    int32_t status;
  } cases[] = {
      {0.0, 2.0, 0.0, 0},
      {0.0, 0.0, m, 3},
      {0.0, -1.0, m, 3},
      {0.0, kNaN, m, 3},
      {5.0, 1.0, 5.0, 0},
      {-0.0, 1.0, 0.0, 0},  // the zero-base rule comes first: +0
      {7.0, 0.0, 1.0, 0},
      {-8.0, 1.0 / 3, m, 2},
      {-2.0, 3.0, -8.0, 0},
      {-2.0, 2.0, 4.0, 0},
      {-1.0, 3.0, -1.0, 0},
      {-1.0, 4.0, 1.0, 0},
      {-1.0, 3000000000.0, m, 2},  // 2^31 - 1 and more count as not an integer
      {1.0, 2.5, 1.0, 0},
      {1.0, 1e300, 1.0, 0},
      {10.0, 400.0, m, 1},
      {10.0, -400.0, 0.0, 0},
      {0.5, 1e155, 0.0, 0},
      {2.0, 1e155, m, 1},
      {0.5, -1e155, m, 1},
      {2.0, -1e155, 0.0, 0},
      {2.0, 100.0, 1267650600228229401496703205376.0, 0},
      {2.0, -3.0, 0.125, 0},
      {-3.0, -3.0, -1.0 / 27, 0},
      {9.0, 0.5, 3.0, 0},
      {2.0, 1023.0, std::ldexp(1.0, 1023), 0},  // |t| above 72: through the core
  };
  for (const auto &c : cases) {
    int32_t status = -1;
    const double got = zpow(c.x, c.y, &status);
    EXPECT_EQ(status, c.status) << c.x << "^" << c.y;
    if (c.status != 0) {
      EXPECT_TRUE(is_standard_missing(got)) << c.x << "^" << c.y;
    } else {
      EXPECT_EQ(got, c.want) << c.x << "^" << c.y;
      EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << "^" << c.y;
    }
  }
  EXPECT_TRUE(raised.take().empty());  // zpow raises nothing itself
  // Whole powers agree with the library to a few units.
  for (double x : {0.3, 1.7, 12.5, 1e-3}) {
    for (int k : {2, 3, 7, 15, 31, -4, -9}) {
      int32_t status = -1;
      const double got = zpow(x, k, &status);
      EXPECT_EQ(status, 0);
      EXPECT_LE(ulps(got, std::pow(x, k)), 8.0) << x << "^" << k;
    }
  }
}

TEST(Pow, DomainErrorEndsTheStepThroughTheHost) {
  zuv::test::TestHost host;
  host.run([] { zpowcore(-8.0, 1.0 / 3); });
  EXPECT_NE(host.messages().find("power domain error"), std::string::npos) << host.messages();
  host.run([] { zexpchk(800.0); });
  EXPECT_NE(host.messages().find("floating-point overflow"), std::string::npos) << host.messages();
}

}  // namespace
