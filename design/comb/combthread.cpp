#include "design/comb/combthread.h"

#include "levels/levthr.h"

extern "C" int32_t zcombrecbytes(int32_t nclass) { return (4 * nclass + 7) / 8 * 8; }

extern "C" int32_t zcombrows(int32_t nthreads, int32_t recbytes, int32_t rows, int64_t kb) {
  // 64-bit products: thread count x record bytes x rows overflows 32 bits on large pools.
  const int64_t per_row = static_cast<int64_t>(nthreads) * recbytes;
  const int64_t cap = 102 * kb;
  int64_t out = rows;
  if (per_row > 0 && per_row * rows > cap) out = cap / per_row;
  return out < 1 ? 1 : static_cast<int32_t>(out);
}

extern "C" void zcombend(zdesctx *ctx) {
  zthrpool *r = ctx != nullptr ? ctx->scanstate : nullptr;
  if (r == nullptr) return;
  // Workers still running are stopped; whatever the levelization kept goes with its pool.
  if (r->running != 0 || r->started != 0) {
    zlevpoolend(r, ctx->design, 1);
  } else if (r->setup != 0 || r->pool != nullptr) {
    zlevpoolkept(r);
  }
}
