// Preparing a context to read through the default readers without the preparation pass.
#include "base/globals.h"
#include "base/services.h"
#include "design/readers/obsusable.h"
#include "design/readers/readers.h"
#include "host/failure.h"

namespace {

// Gives a context its source record, value buffers and default callbacks so that observations can
// be read straight away. The buffers are sized from the design record and the response count, so
// both must be set before zrdrset runs; a count of zero leaves a null pointer, and a failed
// allocation goes to qvfail.
void *array(zpool *pool, int32_t count, int64_t size) {
  if (count <= 0) return nullptr;
  void *b = pool->alloc(pool, count * size, zpool_plain);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

}  // namespace

extern "C" {

void *zentry(void *routine) { return qventry(qrn_host->task->handle, routine, nullptr, qrn_modhandle); }

int32_t zrdrset(zdesctx *ctx, zpool *pool) {
  if (ctx->src == nullptr) {
    ctx->src = static_cast<zdssrc *>(pool->alloc(pool, sizeof(zdssrc), zpool_zeroed));
    if (ctx->src == nullptr) qvfail(qvrc_nomem, 0);
  }
  zdesinfo *d = ctx->design;
  if (d == nullptr) return 1;
  ctx->fmtlayout = 1;
  ctx->contvals = static_cast<double *>(array(pool, d->nvars, 8));
  ctx->levidx = static_cast<int32_t *>(array(pool, d->nclass, 4));
  ctx->fmtvals = static_cast<char **>(array(pool, d->nclass, 8));
  ctx->resplevidx = static_cast<int32_t **>(array(pool, ctx->nresp, 8));
  // Must follow the levidx allocation, since the links point into that array.
  if (ctx->resplevidx != nullptr) zvarlnk(ctx);
  for (int32_t i = 0; i < d->nclass; ++i) {
    // Exactly width bytes, with no room for a terminator.
    ctx->fmtvals[i] = static_cast<char *>(array(pool, d->classes[i].width, 1));
  }
  // Callbacks the caller has already set are kept.
  if (ctx->fetch == nullptr) ctx->fetch = reinterpret_cast<zfetchfn>(zentry(reinterpret_cast<void *>(&zobsget)));
  if (ctx->rewind == nullptr) ctx->rewind = reinterpret_cast<zrewindfn>(zentry(reinterpret_cast<void *>(&zhkchk)));
  if (ctx->next == nullptr) ctx->next = reinterpret_cast<znextfn>(zentry(reinterpret_cast<void *>(&zobsnxt)));
  return 0;
}

}  // extern "C"
