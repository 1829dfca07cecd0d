// The matrices derived from the cross-products matrix: the Cholesky root, the estimates and
// the response blocks. Each reads its source through the cache and answers null without one.
#include <cmath>
#include <cstring>

#include "base/services.h"
#include "design/sscp/sscp.h"
#include "design/sscp/sscpparts.h"
#include "host/failure.h"
#include "numeric/factor.h"

namespace {

inline int64_t packed(int64_t r, int64_t c) { return r * (r + 1) / 2 + c; }  // r >= c

double *doubles(zdesctx *ctx, int64_t n) {
  zpool *pool = ctx->src->pool;
  auto *b = static_cast<double *>(pool->alloc(pool, (n > 0 ? n : 1) * 8, zpool_zeroed));
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

int64_t order(const zdesctx *ctx) { return static_cast<int64_t>(ctx->fitrec.ncol) + ctx->fitrec.ny; }

// The packed ny x ny block of a matrix at rows and columns ncol...
double *response_block(zdesctx *ctx, const double *S) {
  if (S == nullptr) return nullptr;
  const int64_t ncol = ctx->fitrec.ncol, ny = ctx->fitrec.ny;
  double *B = doubles(ctx, ny * (ny + 1) / 2);
  for (int64_t r = 0; r < ny; ++r)
    for (int64_t c = 0; c <= r; ++c) B[packed(r, c)] = S[packed(ncol + r, ncol + c)];
  return B;
}

}  // namespace

extern "C" {

void *zsscpchol(zdesctx *ctx) {
  const int64_t d = order(ctx);
  zsscpguard(d);
  const auto *S = static_cast<const double *>(zsscpget(ctx, zsscp_sscp, 0));
  if (S == nullptr) return nullptr;
  double *L = doubles(ctx, d * (d + 1) / 2);
  std::memcpy(L, S, sizeof(double) * static_cast<size_t>(d * (d + 1) / 2));
  for (int64_t i = 0; i < d; ++i) zcholrow(static_cast<int32_t>(i), L, 1.110223024625157e-9 * S[packed(i, i)]);
  return L;
}

void *zsscpest(zdesctx *ctx) {
  const auto *A = static_cast<const double *>(zsscpget(ctx, zsscp_swept, 0));
  if (A == nullptr) return nullptr;
  const int64_t ncol = ctx->fitrec.ncol, ny = ctx->fitrec.ny;
  double *B = doubles(ctx, ny * ncol);
  for (int64_t k = 0; k < ny; ++k)
    std::memcpy(B + k * ncol, A + packed(ncol + k, 0), sizeof(double) * static_cast<size_t>(ncol));
  return B;
}

void *zsscperr(zdesctx *ctx) { return response_block(ctx, static_cast<const double *>(zsscpget(ctx, zsscp_swept, 0))); }

void *zsscptot(zdesctx *ctx) { return response_block(ctx, static_cast<const double *>(zsscpget(ctx, zsscp_sscp, 0))); }

}  // extern "C"

// The root with its first ncol pivots eliminated, from kind 4.
double *zsscpcholinv(zdesctx *ctx, const double *root) {
  const int64_t d = order(ctx), ncol = ctx->fitrec.ncol;
  double *L = doubles(ctx, d * (d + 1) / 2);
  std::memcpy(L, root, sizeof(double) * static_cast<size_t>(d * (d + 1) / 2));
  for (int64_t k = 0; k < ncol; ++k) {
    const double u = L[packed(k, k)];
    if (std::fabs(u) <= 1.110223024625157e-9) {
      for (int64_t j = k + 1; j < ncol; ++j) L[packed(j, k)] = 0.0;
      continue;
    }
    for (int64_t j = k + 1; j < ncol; ++j)
      for (int64_t i = 0; i < k; ++i) L[packed(j, i)] -= (L[packed(k, i)] / u) * L[packed(j, k)];
    for (int64_t i = 0; i < k; ++i) L[packed(k, i)] = -L[packed(k, i)] / u;
    L[packed(k, k)] = 1.0 / u;
    for (int64_t j = k + 1; j < ncol; ++j) L[packed(j, k)] /= u;
  }
  return L;
}
