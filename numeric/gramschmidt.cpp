// Modified Gram-Schmidt with a scaling pass and a count of dependent columns.
#include "numeric/factor.h"
#include "numeric/kernels.h"

namespace {

// Columns whose norm does not exceed this are zero in the scaling pass.
constexpr double kScaleFloor = 1.491668147e-154;
// A column whose norm after orthogonalisation does not exceed this depends on earlier ones.
constexpr double kDependent = 1.110223024625157e-13;

inline int64_t rowstart(int64_t i) { return i * (i + 1) / 2; }

}  // namespace

extern "C" {

int32_t zmgs(int32_t m, int32_t n, const double *A, double *Q, double *R) {
  const int64_t ld = n;
  zdfill(0.0, R, static_cast<int32_t>(rowstart(n)));
  for (int32_t j = 0; j < n; ++j) {
    const double s = znrm2(m, n, A + j);
    if (s > kScaleFloor) {
      R[rowstart(j) + j] = s;
      for (int32_t i = 0; i < m; ++i) Q[i * ld + j] = A[i * ld + j] / s;
    } else {
      for (int32_t i = 0; i < m; ++i) Q[i * ld + j] = 0.0;
    }
  }
  int32_t dependent = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double d = znrm2(m, n, Q + j);
    if (d <= kDependent) {
      ++dependent;
      for (int32_t k = j; k < n; ++k) R[rowstart(k) + j] = 0.0;
      for (int32_t i = 0; i < m; ++i) Q[i * ld + j] = 0.0;
      continue;
    }
    R[rowstart(j) + j] *= d;
    for (int32_t i = 0; i < m; ++i) Q[i * ld + j] /= d;
    for (int32_t k = j + 1; k < n; ++k) {
      double t = 0.0;
      for (int32_t i = 0; i < m; ++i) t += Q[i * ld + j] * Q[i * ld + k];
      // Column k of Q still carries the scale of the first pass, kept in R(k, k).
      R[rowstart(k) + j] = t * R[rowstart(k) + k];
      for (int32_t i = 0; i < m; ++i) Q[i * ld + k] -= t * Q[i * ld + j];
    }
  }
  return dependent;
}
}
