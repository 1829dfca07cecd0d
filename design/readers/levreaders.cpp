// The entries through which the levelizer reads a design context's observations.
#include "design/readers/readers.h"

namespace {

zdesctx *design_context(zlevctx *lctx) { return static_cast<zdesctx *>(lctx->userdata); }

}  // namespace

extern "C" {

int32_t zobsnxf(zlevctx *lctx, zdesinfo *) {
  zdesctx *ctx = design_context(lctx);
  return ctx->next(ctx);
}

int32_t zclsget(zlevctx *lctx, zdesinfo *design) {
  zdesctx *ctx = design_context(lctx);
  const int32_t r = ctx->fmtlayout == 0
                        ? ctx->fetch(ctx, "zub", lctx->contvals, lctx->numvals, lctx->charvals)
                        : ctx->fetch(ctx, "zcub", lctx->contvals, lctx->fmtbufs, lctx->numvals, lctx->charvals);
  // On the serial path the read record is the design record: its FREQ entry asks for the
  // frequency.
  if (design->freqvar == nullptr) return r;
  if (r == 0) return 0;
  return ctx->fetch(ctx, "f", &design->freqval) != 0 ? 1 : 0;
}

int32_t zobsflt(zlevctx *lctx) {
  zdesctx *ctx = design_context(lctx);
  return ctx->filter(lctx->needed, ctx->design->filterdata);
}

int32_t zhkmeth(zlevctx *lctx, zdesinfo *) {
  zdesctx *ctx = design_context(lctx);
  ctx->fmtlayout = lctx->serial;
  return ctx->rewind(ctx);
}

}  // extern "C"
