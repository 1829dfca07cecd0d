// e^x by range reduction to |r| <= ln(2)/2 and a rational approximation.
#include <bit>
#include <cfloat>
#include <cmath>

#include "host/hostrec.h"
#include "numeric/blas.h"
#include "numeric/expow.h"

namespace {

constexpr double kOverflowArg = 709.78271289339;  // just above ln(DBL_MAX)
constexpr double kUnderflowArg = -708.3964185;    // just above ln(DBL_MIN)
constexpr double kTinyArg = 2.710505e-20;         // e^x rounds to 1 below this
constexpr double kLog2e = 1.4426950408889634;
constexpr double kMinusLn2 = -0.6931471805599453;

}  // namespace

extern "C" {

double zldexp(double x, int32_t n) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits == 0) n = 0;
  const int64_t e = static_cast<int64_t>((bits >> 52) & 0x7FF) + n;
  if (e >= 2047) {
    volatile double big = DBL_MAX;  // computed at run time, so the overflow flag is raised
    return big * big;
  }
  if (e < 0) return 0.0;
  bits = (bits & ~(0x7FFull << 52)) | (static_cast<uint64_t>(e) << 52);
  return std::bit_cast<double>(bits);
}

double zexpchk(double x) {
  if (x != x) return x;
  if (x > kOverflowArg) {
    zfpraise(qvexc_flt_overflow);
    return HUGE_VAL;
  }
  if (x < kUnderflowArg) return 0.0;
  if (std::fabs(x) < kTinyArg) return 1.0;
  int32_t k = static_cast<int32_t>(std::fabs(x) * kLog2e + 0.5);
  if (x < 0.0) k = -k;
  const double r = x + k * kMinusLn2;
  const double z = r * r;
  const double p = ((1.6520330026827912e-05 * z + 0.006943600015117929) * z + 0.25) * r;
  const double q = (0.0004958628849054413 * z + 0.05555386669690012) * z + 0.5;
  const double result = zldexp(0.5 + p / (q - p), k + 1);
  // Just below the threshold the scaling itself can pass the largest double.
  if (std::isinf(result)) {
    zfpraise(qvexc_flt_overflow);
    return HUGE_VAL;
  }
  return result;
}
}
