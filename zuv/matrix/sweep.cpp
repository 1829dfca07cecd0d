#include "zuv/matrix/sweep.h"

#include <cmath>
#include <cstddef>

namespace zuv {
namespace {

inline size_t packed_index(size_t i, size_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

}  // namespace

void sweep_packed(double *a, int32_t k, int32_t order, char *status, double *work, double tol) {
  const size_t n = static_cast<size_t>(order);
  const size_t p = static_cast<size_t>(k);
  const double d = a[packed_index(p, p)];
  if (!(std::fabs(d) > tol)) return;

  // Column k as it stands before the sweep.
  for (size_t i = 0; i < n; ++i) work[i] = a[packed_index(i, p)];
  auto swept = [status](size_t i) { return status[i] == '1'; };

  // Sweeping in: an element of two swept pivots (the inverse block) gains the product;
  // every other element loses it. Sweeping out: an element of two unswept pivots (the
  // Schur-complement block) gains it; every other element loses it.
  const bool sweeping_in = !swept(p);
  for (size_t i = 0; i < n; ++i) {
    if (i == p) continue;
    const double wi = work[i] / d;
    double *row = a + i * (i + 1) / 2;
    for (size_t j = 0; j <= i; ++j) {
      if (j == p) continue;
      const bool gains = sweeping_in ? (swept(i) && swept(j)) : (!swept(i) && !swept(j));
      const double product = wi * work[j];
      row[j] = gains ? row[j] + product : row[j] - product;
    }
  }
  // Column k: an element that pairs k with a swept pivot changes sign.
  for (size_t i = 0; i < n; ++i) {
    if (i == p) continue;
    const double v = work[i] / d;
    a[packed_index(i, p)] = swept(i) ? -v : v;
  }
  a[packed_index(p, p)] = 1.0 / d;
  status[p] = sweeping_in ? '1' : '0';
}

}  // namespace zuv
