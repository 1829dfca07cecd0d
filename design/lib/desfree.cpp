// Release of a design context's parts. Derived data goes so that the next preparation starts
// afresh; blocks that another field still shares (an observed table that is also the combined
// one) are only dropped.
#include "design/lib/desfree.h"

#include <initializer_list>

#include "base/globals.h"
#include "base/services.h"
#include "design/comb/combthread.h"
#include "levels/levthr.h"

namespace {

void give(zpool *pool, void *block) {
  if (pool != nullptr && block != nullptr) pool->free(pool, block, -1, 4);
}

// The column texts of a constructed effect that the preparation made. A polynomial's texts
// are made with the design record and must outlive a new preparation.
void free_column_texts(zpool *pool, zcef &c) {
  if (c.kind == zcef_polynomial) return;
  if (c.levtexts != nullptr) {
    for (int32_t k = 0; k < c.ncols; ++k) give(pool, c.levtexts[k]);
    give(pool, c.levtexts);
  }
  give(pool, c.levlens);
}

void derived(zdesctx *ctx, zpool *pool, bool freetexts) {
  zdesinfo *d = ctx->design;
  if (d != nullptr) {
    d->ncols = 0;
    for (int32_t i = 0; i < d->neffects; ++i) {
      zeffect &e = d->effects[i];
      if (e.curtab != e.fulltab && e.curtab != e.usedtab) give(pool, e.curtab);
      give(pool, e.fulltab);
      give(pool, e.zeffbuf);
      e.usedtab = e.curtab = e.fulltab = nullptr;
      e.zeffbuf = nullptr;
    }
    for (int32_t i = 0; i < d->nclass; ++i) d->classes[i].nlevels = 0;
    for (int32_t i = 0; i < d->nvars; ++i) d->vars[i].range = 0;
    for (int32_t i = 0; i < d->ncef; ++i) {
      zcef &c = d->cefs[i];
      if (c.kind == zcef_polynomial) continue;
      if (freetexts) free_column_texts(pool, c);
      c.levtexts = nullptr;
      c.levlens = nullptr;
    }
  }
  ctx->maxlevels = 0;
  ctx->zsscpnobs = 0;
}

void buffers(zdesctx *ctx, zpool *pool) {
  const int32_t nclass = ctx->design != nullptr ? ctx->design->nclass : 0;
  if (ctx->fmtvals != nullptr) {
    for (int32_t i = 0; i < nclass; ++i) give(pool, ctx->fmtvals[i]);
  }
  for (void *b :
       {static_cast<void *>(ctx->levidx), static_cast<void *>(ctx->contvals), static_cast<void *>(ctx->fmtvals),
        static_cast<void *>(ctx->levbuf), static_cast<void *>(ctx->resplevidx)}) {
    give(pool, b);
  }
  ctx->levidx = nullptr;
  ctx->contvals = nullptr;
  ctx->fmtvals = nullptr;
  ctx->levbuf = nullptr;
  ctx->resplevidx = nullptr;
}

template <typename F>
void release_entry(F &slot) {
  if (slot != nullptr) qventryfree(reinterpret_cast<void *>(slot));
  slot = nullptr;
}

void entries(zdesctx *ctx) {
  zfitrec &f = ctx->fitrec;
  release_entry(f.yhook);
  release_entry(f.whook);
  for (void **e : {&f.bldfn, &f.cholfn, &f.estfn, &f.errfn, &f.totfn, &f.testfn}) release_entry(*e);
  release_entry(ctx->rewind);
  release_entry(ctx->next);
  release_entry(ctx->fetch);
  release_entry(ctx->filter);
  release_entry(ctx->rowhook);
}

void source(zdesctx *ctx) {
  zdssrc *s = ctx->src;
  if (s != nullptr) {
    give(qrn_host->hostpool, s->fmtrec);
    give(qrn_host->hostpool, s->rawrec);
    s->fmtrec = s->rawrec = nullptr;
    if (s->fmtmap != nullptr) qvmapfree(s->fmtmap);
    if (s->rawmap != nullptr) qvmapfree(s->rawmap);
    s->fmtmap = s->rawmap = nullptr;
  }
  ctx->owner = nullptr;
}

// The pass is torn down first; the state goes only when it was made for this context.
void threads(zdesctx *ctx) {
  zthrpool *r = ctx->scanstate;
  if (r == nullptr) return;
  zcombend(ctx);
  if (r->owned != 0) {
    give(qrn_host->hostpool, r);
    ctx->scanstate = nullptr;
  }
}

}  // namespace

extern "C" int32_t zdesfree(zdesctx *ctx, int32_t flags) {
  if (ctx == nullptr) return 0;
  zpool *pool = ctx->src != nullptr ? ctx->src->pool : nullptr;
  if (flags & zdesfree_derived) derived(ctx, pool, (flags & zdesfree_pool) == 0);
  if (flags & zdesfree_buffers) buffers(ctx, pool);
  if (flags & zdesfree_entries) entries(ctx);
  if (flags & zdesfree_cache) ctx->fitrec.cache = nullptr;
  if (flags & zdesfree_source) source(ctx);
  if ((flags & zdesfree_pool) && pool != nullptr) {
    if (ctx->design != nullptr) ctx->design->usemask = nullptr;
    qvpooldel(pool);
    ctx->src->pool = nullptr;
  }
  if (flags & zdesfree_threads) threads(ctx);
  return 0;
}
