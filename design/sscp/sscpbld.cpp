// The build pass of the cross-products matrix: one pass over the observations, each entering
// as a whole design row (dense), or as one column per effect where a less-than-full-rank row
// has its only non-zero value (mapped through colmap, or sparse).
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "design/sscp/sscp.h"
#include "design/step/desrow.h"
#include "host/failure.h"
#include "numeric/kernels.h"

namespace {

inline int64_t packed(int64_t r, int64_t c) { return r >= c ? r * (r + 1) / 2 + c : c * (c + 1) / 2 + r; }

// The cross-products column of effect e of the current observation, or -1 when it has none.
int64_t effect_column(const zdesinfo *d, const int32_t *colmap, int32_t e) {
  const int32_t combo = d->effobs[e].combo;
  if (combo < 0) return -1;
  const int64_t col = static_cast<int64_t>(d->effects[e].firstcol) + combo;
  if (col >= d->ncols) return -1;
  return colmap != nullptr ? colmap[col] : col;
}

// One observation of a less-than-full-rank design: one element per pair of effects.
void accumulate_effects(zdesctx *ctx, const int32_t *colmap, double w, double *S) {
  const zdesinfo *d = ctx->design;
  const zfitrec &fit = ctx->fitrec;
  for (int32_t i = 0; i < d->neffects; ++i) {
    const int64_t b = effect_column(d, colmap, i);
    if (b < 0) continue;
    const double vi = d->effobs[i].product;
    for (int32_t j = 0; j <= i; ++j) {
      const int64_t c = effect_column(d, colmap, j);
      if (c >= 0) S[packed(b, c)] += w * vi * d->effobs[j].product;
    }
  }
  for (int32_t k = 0; k < fit.ny; ++k) {
    const int64_t r = static_cast<int64_t>(fit.ncol) + k;
    const double t = w * fit.respvals[k];
    for (int32_t j = 0; j < d->neffects; ++j) {
      const int64_t c = effect_column(d, colmap, j);
      if (c >= 0) S[packed(r, c)] += t * d->effobs[j].product;
    }
    for (int32_t m = 0; m <= k; ++m) S[packed(r, fit.ncol + m)] += t * fit.respvals[m];
  }
  ++ctx->zsscpnobs;
}

int32_t mapped_columns(const int32_t *colmap, int32_t ncols) {
  int32_t top = -1;
  for (int32_t c = 0; c < ncols; ++c)
    if (colmap[c] > top) top = colmap[c];
  return top + 1;
}

}  // namespace

extern "C" {

int32_t zsscpbig(int64_t d) {
  return 4.0 * static_cast<double>(d) * (static_cast<double>(d) + 1.0) > 2104533974.06 ? 1 : 0;
}

void zsscpguard(int64_t d) {
  if (!zsscpbig(d)) return;
  qvmsg(qvcat_models, msg_model_matrix_too_large);
  qvfail(qvrc_optfail, 0);
}

void *zsscpbld(zdesctx *ctx) {
  zdesinfo *des = ctx->design;
  zfitrec &fit = ctx->fitrec;
  const bool dense = (des->flags & zdes_fullrank) || des->ncef > 0;
  // A map only places the one column per effect of the other forms; a dense row has them all.
  const int32_t *colmap = dense ? nullptr : fit.colmap;
  fit.ncol = colmap != nullptr ? mapped_columns(colmap, des->ncols) : des->ncols;
  const int64_t d = static_cast<int64_t>(fit.ncol) + fit.ny;
  zsscpguard(d);
  zpool *pool = ctx->src->pool;
  const int64_t elements = d * (d + 1) / 2;
  auto *S = static_cast<double *>(pool->alloc(pool, (elements > 0 ? elements : 1) * 8, zpool_zeroed));
  if (S == nullptr) qvfail(qvrc_nomem, 0);
  zpool *scratch = qrn_host->hostpool;
  const int64_t rowlen = static_cast<int64_t>(des->ncols) + fit.ny;
  double *row = nullptr;
  if (dense && rowlen > 0) {
    row = static_cast<double *>(scratch->alloc(scratch, rowlen * 8, zpool_plain));
    if (row == nullptr) qvfail(qvrc_nomem, 0);
  }

  ctx->zsscpnobs = 0;
  double w = 1.0;
  ctx->rewind(ctx);
  while (ctx->next(ctx)) {
    if (!fit.whook(ctx, &w)) continue;
    if (w <= fit.wgtmin) w = 0.0;
    if (!fit.yhook(ctx, fit.respvals)) continue;
    if (dense) {
      zdesrow(ctx, nullptr, nullptr, row);
      if (fit.ny > 0) std::memcpy(row + des->ncols, fit.respvals, sizeof(double) * static_cast<size_t>(fit.ny));
      ctx->zsscpnobs += zsyrpk(row, static_cast<int32_t>(rowlen), w, S);
    } else {
      accumulate_effects(ctx, colmap, w, S);
    }
  }
  if (row != nullptr) scratch->free(scratch, row, rowlen * 8, 0);
  return S;
}

}  // extern "C"
