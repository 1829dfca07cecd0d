// x^y: the raising core and the status-returning form that design rows (spline bases) use.
#include <cfenv>
#include <cfloat>
#include <cmath>

#include "host/hostrec.h"
#include "host/missing.h"
#include "numeric/blas.h"
#include "numeric/expow.h"

namespace {

constexpr double kIntLimit = 2147483647.0;         // exponents beyond count as not integers
constexpr double kOverflowLog = 709.782712893384;  // ln(DBL_MAX), rounded down
constexpr double kUnderflowLog = -708.3964185;
constexpr double kHugeExponent = 1.3407807929943e154;
constexpr double kExactPowerLog = 72.0873067782343;  // |ln r| below this: 2^-104 < r < 2^104

// base^e by repeated squaring from the lowest bit.
double power_by_squaring(double base, uint32_t e) {
  double r = 1.0;
  while (e != 0) {
    if (e & 1u) r *= base;
    e >>= 1;
    if (e != 0) base *= base;
  }
  return r;
}

// x^y for x > 0 and y not an integer, |y| <= 2^31 - 1: the C library's pow, with an
// overflowing result given as the standard missing value and nothing raised. A complete
// underflow is +0 already, and an infinite base keeps its infinite result.
double power_fraction(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  fenv_t caller;
  fegetenv(&caller);
  const double r = std::pow(x, y);
  fesetenv(&caller);
  if (std::isinf(r) && !std::isinf(x)) return standard_missing();
  return r;
}

}  // namespace

extern "C" {

double zpowcore(double x, double y) {
  if (x == 0.0) return y == 0.0 ? 1.0 : 0.0;
  if (y < -kIntLimit || y > kIntLimit) {
    if (x < 0.0) {
      zfpraise(qvexc_pow_domain);
      return DBL_MAX;
    }
    const double t = std::log(x) * y;
    if (t > kOverflowLog) {
      zfpraise(qvexc_flt_overflow);
      return DBL_MAX;
    }
    if (t < kUnderflowLog) return 0.0;
    return zexpchk(t);
  }
  if (y == y) {
    const int32_t k = static_cast<int32_t>(y);
    if (static_cast<double>(k) == y) {
      return k < 0 ? power_by_squaring(1.0 / x, static_cast<uint32_t>(-static_cast<int64_t>(k)))
                   : power_by_squaring(x, static_cast<uint32_t>(k));
    }
  }
  if (x < 0.0) {
    zfpraise(qvexc_pow_domain);
    return DBL_MAX;
  }
  return power_fraction(x, y);
}

double zpow(double x, double y, int32_t *status) {
  *status = 0;
  if (y > 0.0 && x == 0.0) return 0.0;
  if (y == 1.0) return x;
  if (x == 0.0) {  // y is not positive, or not a number
    *status = 3;
    return standard_missing();
  }
  if (y == 0.0) return 1.0;

  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  bool integer = false;
  uint32_t k = 0;
  if (ay < kIntLimit) {  // false for a NaN y
    k = static_cast<uint32_t>(ay);
    integer = static_cast<double>(k) == ay;
  }
  const bool odd = integer && (k & 1u) != 0;

  if (!integer) {
    if (x < 0.0) {
      *status = 2;
      return standard_missing();
    }
    if (x == 1.0) return 1.0;
  } else if (ax == 1.0) {
    return x == -1.0 && odd ? -1.0 : 1.0;
  }

  if (ay >= kHugeExponent) {
    if ((ax > 1.0) == (y > 0.0)) {
      *status = 1;
      return standard_missing();
    }
    return 0.0;
  }
  const double t = 1.0000000000000007 * y * std::log(ax);
  if (t >= kOverflowLog) {
    *status = 1;
    return standard_missing();
  }
  if (t <= kUnderflowLog) return 0.0;

  double r;
  if (integer && std::fabs(t) < kExactPowerLog) {
    r = power_by_squaring(ax, k);
    if (y < 0.0) r = 1.0 / r;
  } else {
    r = zpowcore(ax, y);
  }
  return x < 0.0 && odd ? -r : r;
}
}
