// One observation added to a weighted cross-products matrix: its design row and extra values as
// a rank-1 update, or, without full rank, one element per pair of effects.
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "design/sscp/sscp.h"
#include "design/step/desrow.h"
#include "host/failure.h"
#include "numeric/kernels.h"

namespace {

inline int64_t packed(int64_t r, int64_t c) { return r >= c ? r * (r + 1) / 2 + c : c * (c + 1) / 2 + r; }

// The column of effect e's current row, or -1 when the effect has none.
int64_t current_column(const zdesinfo *d, int32_t e) {
  const int32_t row = d->effobs[e].combo;
  if (row < 0 || row >= d->effects[e].ncols) return -1;
  return static_cast<int64_t>(d->effects[e].firstcol) + row;
}

int32_t add_sparse(zdesctx *ctx, double *A, double wgt, int32_t n, const double *extra) {
  const zdesinfo *d = ctx->design;
  const int64_t w = d->ncols;
  for (int32_t e = 0; e < d->neffects; ++e) {
    const int64_t ce = current_column(d, e);
    if (ce < 0) continue;
    const double ve = d->effobs[e].product;
    for (int32_t f = 0; f <= e; ++f) {
      const int64_t cf = current_column(d, f);
      if (cf >= 0) A[packed(ce, cf)] += wgt * ve * d->effobs[f].product;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const int64_t r = w + i;
    const double t = wgt * extra[i];
    for (int32_t e = 0; e < d->neffects; ++e) {
      const int64_t ce = current_column(d, e);
      if (ce >= 0) A[packed(r, ce)] += t * d->effobs[e].product;
    }
    for (int32_t j = 0; j <= i; ++j) A[packed(r, w + j)] += t * extra[j];
  }
  return 1;
}

}  // namespace

extern "C" int32_t zsscpadd(zdesctx *ctx, double *A, double wgt, int32_t n, const double *extra) {
  const zdesinfo *d = ctx->design;
  if ((d->flags & zdes_fullrank) == 0) return add_sparse(ctx, A, wgt, n, extra);
  const int64_t len = static_cast<int64_t>(d->ncols) + n;
  if (len <= 0) return zsyrpk(nullptr, 0, wgt, A);
  zpool *pool = qrn_host->hostpool;
  auto *row = static_cast<double *>(pool->alloc(pool, len * 8, zpool_plain));
  if (row == nullptr) qvfail(qvrc_nomem, 0);
  zdesrow(ctx, nullptr, nullptr, row);
  if (n > 0) std::memcpy(row + d->ncols, extra, sizeof(double) * static_cast<size_t>(n));
  const int32_t result = zsyrpk(row, static_cast<int32_t>(len), wgt, A);
  pool->free(pool, row, len * 8, 0);
  return result;
}
