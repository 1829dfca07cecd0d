// The threaded branch of the combination scan on the reading thread. It fills the current
// buffer with the records of usable observations while that buffer's worker is idle, hands
// it over by setting the worker's work object and takes the first idle worker's buffer next;
// at the end it waits until every worker is idle and merges their key sets.
#include "design/comb/combfeed.h"

#include <cstring>

#include "base/services.h"
#include "design/comb/combthread.h"
#include "design/readers/readers.h"
#include "design/step/obslev.h"
#include "levels/levthr.h"

namespace {

void append(zthrbuf *b, const int32_t *levidx, int32_t nclass) {
  std::memcpy(b->writepos, levidx, 4 * static_cast<size_t>(nclass));
  ++b->rows;
  b->writepos += b->rowsize;
}

bool feed(zdesctx *ctx, zcombscanrec &s, uint32_t *failure) {
  zdesinfo *d = ctx->design;
  zthrpool *r = ctx->scanstate;
  const bool keepmiss = (d->flags2 & zdes_clsmiss) != 0;
  int32_t *needs = nullptr;
  if (ctx->filter != nullptr) needs = static_cast<int32_t *>(zcombtake(s.pool, 4 * int64_t{d->nclass}, zpool_zeroed));
  if (ctx->fetch == nullptr) ctx->fetch = reinterpret_cast<zfetchfn>(zentry(reinterpret_cast<void *>(&zobsget)));
  r->passerr = 0;
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrtake(r, t)->handovers = 0;
  }
  int32_t cur = 0;
  zthrbuf *b = &r->blocks[cur];
  r->obscount = 0;
  r->running = 1;
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    ctx->fetch(ctx, "zubywf", ctx->contvals, r->numslots, r->charslots, s.resp, s.wgt, s.freq);
    ++r->obscount;
    const uint32_t bits = zcombjudge(ctx, needs, s.resp, s.wgt, s.freq);
    // Kept with missing values, an observation still counts for every effect whose key has levels.
    if (keepmiss || (bits & ~uint32_t{zobs_newlev | zobs_mmnone}) == 0) append(b, ctx->levidx, d->nclass);
    if (b->rows < b->perblock) continue;
    if (!zthrnext(r, &b, &cur, failure)) return false;
  }
  return zthrlast(r, b, cur, failure);
}

// Every worker's keys into the main trees, effect by effect; each worker's tree and node pool
// of an effect go once they are merged.
void merge(zdesctx *ctx, zcombscanrec &s) {
  zdesinfo *d = ctx->design;
  zthrpool *r = ctx->scanstate;
  int32_t k = 0;
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &eff = d->effects[e];
    if (eff.nclsm <= 0) continue;
    for (int32_t t = 0; t < r->nthreads; ++t) {
      zthrslot &w = r->recs[t];
      qvtree *tree = w.ctrees[k];
      for (auto *n = static_cast<uint8_t *>(tree->first(tree->state)); n != nullptr;
           n = static_cast<uint8_t *>(tree->next(n))) {
        zcombinsert(s, eff, e, reinterpret_cast<const int32_t *>(n + zcomb_keyoff));
      }
      tree->state = nullptr;
      tree->destroy(tree);
      w.ctrees[k] = nullptr;
      w.cpools[k]->destroy(w.cpools[k]);
      w.cpools[k] = nullptr;
    }
    if (s.spares[e] != nullptr) s.pool->free(s.pool, s.spares[e], eff.nclsm * 4 + 28, 4);
    s.spares[e] = nullptr;
    ++k;
  }
}

}  // namespace

void zcombfeed(zdesctx *ctx, zcombscanrec &s) {
  zthrpool *r = ctx->scanstate;
  uint32_t failure = 0;
  if (feed(ctx, s, &failure)) {
    merge(ctx, s);
    zcombend(ctx);
    return;
  }
  r->passerr = failure == qvst_kernel_nomem ? 56 : 55;
  zcombend(ctx);
}
