// Centre and half-range of a continuous variable from the extremes a pass found.
#include <cfloat>

#include "levels/levctx.h"

extern "C" int32_t zlevctr(zpool *, zlevctx *ctx, zdesinfo *, int32_t j, double *out) {
  if (ctx->minima[j] == DBL_MAX) return 0;  // no value was seen
  const double lo = ctx->minima[j], hi = ctx->maxima[j];
  out[0] = (hi + lo) / 2;
  out[1] = (hi - lo) / 2;
  return out[1] == 0.0 ? 1 : 2;
}
