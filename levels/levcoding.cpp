// The coding matrix of the orthogonalised parameterizations: one row per level, built by the
// code, centred, orthonormalised and scaled so that every column has sum of squares n.
#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/failure.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "numeric/factor.h"
#include "numeric/kernels.h"

namespace {

// The second half of the test also answers true for a code in neither list; fill_row then leaves
// its rows zero.
bool needs_matrix(int32_t param) {
  return param == zpar_oeff || param == zpar_oref || param == zpar_opoly || param == zpar_oord || param == zpar_obath ||
         (param != zpar_eff && param != zpar_ref && param != zpar_poly && param != zpar_ord && param != zpar_bath);
}

// The row must arrive zeroed, since only nonzero cells are written. It has n - 1 columns, and the
// reference level r has none of its own. With n = 4 and r = 1, levels 0, 2 and 3 get columns 0, 1
// and 2; level 1 is all -1 under zpar_oeff and all zero under zpar_oref.
void fill_row(double *row, const zclsvar &c, int32_t i, int32_t n) {
  const int32_t m = n - 1, r = c.ref;
  switch (c.param) {
    case zpar_oeff:
    case zpar_oref:
      if (i < r) {
        row[i] = 1.0;
      } else if (i > r) {
        row[i - 1] = 1.0;
      } else if (c.param == zpar_oeff) {
        for (int32_t k = 0; k < m; ++k) row[k] = -1.0;
      }
      break;
    case zpar_opoly: {
      double x = 0.0;
      if (c.desc != nullptr && c.desc->type == qvvar_num) {
        // The level values are 16-byte entries with the number first, hence the step of two
        // doubles.
        x = static_cast<const double *>(c.values)[2 * i];
        if (is_missing(x)) x = 0.0;  // a missing level has no value to code
      } else if (2 * i != n - 1) {
        const double centre = (n - 1) / 2.0;
        x = (i - centre) / centre;
      }
      if (x != 0.0) {
        double p = x;
        for (int32_t k = 0; k < m; ++k, p *= x) row[k] = p;
      }
      break;
    }
    case zpar_oord:
      // Level i has i leading ones; n = 4 gives 000, 100, 110 and 111.
      for (int32_t k = 0; k < i; ++k) row[k] = 1.0;
      break;
    case zpar_obath: {
      // For n = 4 this is sqrt(6 / 15), about 0.632. The cast keeps n * n out of 32-bit
      // arithmetic.
      const double dd = std::sqrt(1.5 * n / (static_cast<double>(n) * n - 1.0));
      for (int32_t k = 0; k < m; ++k) row[k] = k < i ? dd : -dd;
      break;
    }
    default: break;
  }
}

}  // namespace

extern "C" void zlevcoding(zpool *pool, zclsvar *c) {
  c->coding = nullptr;
  const int32_t n = c->nlevels;
  if (!needs_matrix(c->param) || n <= 1) return;
  // Computed in double so that the test itself cannot overflow. The largest n that passes is
  // 16384, with 2147352576 bytes.
  if (8.0 * n * (n - 1.0) > 2147483647.0) {
    qvmsg(qvcat_models, msg_model_matrix_too_large);
    qvfail(qvrc_optfail, 0);
    return;
  }
  const int32_t m = n - 1;
  const int64_t cells = static_cast<int64_t>(n) * m;
  auto *a = static_cast<double *>(pool->alloc(pool, 8 * cells, zpool_zeroed));
  if (a == nullptr) qvfail(qvrc_nomem, 0);
  for (int32_t i = 0; i < n; ++i) fill_row(a + static_cast<int64_t>(i) * m, *c, i, n);
  // Centring comes before zmgs: the orthonormal columns are combinations of the centred ones, so
  // they keep a sum of zero.
  for (int32_t k = 0; k < m; ++k) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += a[static_cast<int64_t>(i) * m + k];
    const double mean = sum / n;
    for (int32_t i = 0; i < n; ++i) a[static_cast<int64_t>(i) * m + k] -= mean;
  }
  zpool *scratch = qrn_host->hostpool;
  auto *q = static_cast<double *>(scratch->alloc(scratch, 8 * cells, zpool_plain));
  auto *r = static_cast<double *>(scratch->alloc(scratch, 8LL * m * (m + 1) / 2, zpool_plain));
  if (q == nullptr || r == nullptr) qvfail(qvrc_nomem, 0);
  zmgs(n, m, a, q, r);
  std::memcpy(a, q, static_cast<size_t>(8 * cells));
  scratch->free(scratch, r, -1, 4);
  scratch->free(scratch, q, -1, 4);
  // zmgs leaves columns of length 1, so the factor sqrt(n) makes the sum of squares n; for n = 4
  // each cell is doubled.
  zscal(a, a, static_cast<int32_t>(cells), std::sqrt(static_cast<double>(n)));
  c->coding = a;
}
