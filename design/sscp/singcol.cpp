// A singular pivot: its swept elements against the earlier columns are the coefficients of its
// dependency on them.
#include "design/sscp/singcol.h"

#include <cmath>

#include "base/services.h"

namespace {

inline int64_t packed(int64_t r, int64_t c) { return r * (r + 1) / 2 + c; }  // r >= c

}  // namespace

extern "C" int32_t zsingcol(double *a, int32_t k, int32_t m, char *status, double *work, double tol, zsingdep *dep) {
  qvsweep(a, k, m, status, work, tol);
  const int64_t row = dep != nullptr ? *dep->rowlen : 0;
  if (status[k] == '1') {
    if (dep != nullptr) dep->coef[k * row + k] = 1.0;
    return 1;
  }
  if (dep != nullptr) {
    for (int32_t i = 0; i < k; ++i) {
      const double v = a[packed(k, i)];
      if (std::fabs(v) > tol) dep->coef[i * row + k] = v;
    }
  }
  if (m > 0) {
    for (int32_t i = 0; i < k && i < m; ++i) a[packed(k, i)] = 0.0;
    for (int32_t r = k; r < m; ++r) a[packed(r, k)] = 0.0;
  }
  return 0;
}
