// Making a level context: its pool, the per-variable arrays and buffers, the widths of the
// CLASS entries and the default callbacks.
#include "levels/levctx.h"

#include <cfloat>

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"

namespace {

// count elements of size bytes from the context's pool; null for a count of 0.
void *block(zpool *pool, int32_t count, int64_t size, bool zero) {
  if (count <= 0) return nullptr;
  void *b = pool->alloc(pool, count * size, zero ? zpool_zeroed : zpool_plain);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// Turns a plain routine into one the host can call, bound to the current task and this module.
void *entry(void *routine) { return qventry(qrn_host->task->handle, routine, nullptr, qrn_modhandle); }

}  // namespace

// Besides building the context this completes the design record: widths, row offsets, the width
// totals and unset references are written back to d.
extern "C" zlevctx *zlevnew(void *userdata, zdesinfo *d) {
  zpool *pool = qvpoolnew(nullptr, 1024, 0x1006);
  if (pool == nullptr) qvfail(qvrc_nomem, 0);
  auto *ctx = static_cast<zlevctx *>(block(pool, 1, sizeof(zlevctx), true));
  ctx->pool = pool;
  ctx->keyoff = zlev_keyoff;

  const int32_t nc = d->nclass, nv = d->nvars;
  ctx->nlev = static_cast<int32_t *>(block(pool, nc, sizeof(int32_t), true));
  ctx->trees = static_cast<void **>(block(pool, nc, sizeof(void *), true));
  ctx->minima = static_cast<double *>(block(pool, nv, sizeof(double), false));
  ctx->maxima = static_cast<double *>(block(pool, nv, sizeof(double), false));
  for (int32_t i = 0; i < nv; ++i) {
    // Reversed extremes let the first value replace both. A variable without any value is left
    // with its minimum above its maximum.
    ctx->minima[i] = DBL_MAX;
    ctx->maxima[i] = -DBL_MAX;
  }
  ctx->needed = static_cast<int32_t *>(block(pool, nc, sizeof(int32_t), true));
  ctx->contvals = static_cast<double *>(block(pool, nv, sizeof(double), true));
  ctx->fmtbufs = static_cast<char **>(block(pool, nc, sizeof(char *), true));
  // zlev_seen slots per CLASS variable in one array, so 3 variables take 12 null pointers.
  ctx->seen = static_cast<zlevnode **>(block(pool, nc * zlev_seen, sizeof(zlevnode *), true));

  // Counted first because the arrays below are sized from the counts. An entry without a
  // descriptor counts as character; the filling loop further down must use the same test or its
  // positions would run past the arrays.
  for (int32_t i = 0; i < nc; ++i) {
    if (d->classes[i].desc != nullptr && d->classes[i].desc->type == qvvar_num) {
      ++ctx->nnumcls;
    } else {
      ++ctx->ncharcls;
    }
  }
  ctx->numvals = static_cast<double *>(block(pool, ctx->nnumcls, sizeof(double), true));
  ctx->charvals = static_cast<zlevraw *>(block(pool, ctx->ncharcls, sizeof(zlevraw), true));
  ctx->numcls = static_cast<int32_t *>(block(pool, ctx->nnumcls, sizeof(int32_t), true));
  ctx->charcls = static_cast<int32_t *>(block(pool, ctx->ncharcls, sizeof(int32_t), true));

  d->sumwidth = d->maxwidth = 0;
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < nc; ++i) {
    zclsvar &c = d->classes[i];
    // A width of 0 means 16 and -1 asks for the width zclswidth finds. Both are settled before the
    // offsets and buffers that depend on them.
    if (c.width == 0) c.width = 16;
    if (c.width == -1) c.width = zclswidth(c.desc, -1);
    // The offset is the sum of the widths before it: widths 8, 16 and 4 give offsets 0, 8 and 24,
    // with sumwidth 28 and maxwidth 16.
    c.rowoff = d->sumwidth;
    d->sumwidth += c.width;
    if (c.width > d->maxwidth) d->maxwidth = c.width;
    ctx->fmtbufs[i] = static_cast<char *>(block(pool, c.width, 1, true));
    if (c.desc != nullptr && c.desc->type == qvvar_num) {
      ctx->numcls[inum++] = i;
    } else {
      ctx->charcls[ichar] = i;
      const int32_t len = c.desc != nullptr ? c.desc->charlen : 0;
      ctx->charvals[ichar].buf = static_cast<char *>(block(pool, len, 1, true));
      ctx->charvals[ichar].len = len;
      ++ichar;
    }
    ctx->needed[i] = 1;
    // Here 0 still means that no reference was given, not the first level, which has its own code
    // zref_first.
    if (c.ref == 0) c.ref = zref_last;
  }
  // The key starts at byte 56, so a width of 16 gives 79: 72 bytes for header and key, and 7 to
  // spare.
  ctx->nodesize = d->maxwidth + 63;

  // The filter is left null by the zeroed block, so every observation is taken until a caller sets
  // one.
  ctx->start = reinterpret_cast<zlevcb>(entry(reinterpret_cast<void *>(&zlevstart)));
  ctx->next = reinterpret_cast<zlevcb>(entry(reinterpret_cast<void *>(&zlevread)));
  ctx->fetch = reinterpret_cast<zlevcb>(entry(reinterpret_cast<void *>(&zlevget)));
  ctx->userdata = userdata;
  return ctx;
}
