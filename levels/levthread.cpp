// The threaded pass in the calling thread: read the observations, pack the raw values of the
// usable ones into row blocks for the workers, then merge the workers' trees into the level
// context's trees. A failed worker, or a merge that runs out of memory, fails the pass; the
// caller then levelizes serially from the first observation.
#include <cfloat>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/missing.h"
#include "levels/levthr.h"

namespace {

bool numeric(const zclsvar &c) { return c.desc != nullptr && c.desc->type == qvvar_num; }

void write_row(zthrpool *r, zthrblock *b, zlevctx *ctx, const zdesinfo *d) {
  uint8_t *row = b->writepos;
  std::memcpy(row, &r->obscount, 8);
  if (d->freqvar != nullptr) std::memcpy(row + 8, &d->freqval, 8);
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const zclsvar &c = d->classes[i];
    if (numeric(c)) {
      std::memcpy(row + r->rowoff[i], &ctx->numvals[inum++], 8);
    } else {
      const zlevraw &v = ctx->charvals[ichar++];
      std::memcpy(row + r->rowoff[i], v.buf, static_cast<size_t>(r->vallen[i]));
    }
  }
  if (b->needrows != nullptr) {
    uint8_t *need = b->needrows + static_cast<int64_t>(b->rows) * r->nclass;
    for (int32_t i = 0; i < d->nclass; ++i) need[i] = ctx->needed[i] != 0 ? 1 : 0;
  }
  ++b->rows;
  b->writepos += r->rowsize;
}

// Reads every observation into the blocks; false when a worker failed.
bool feed(zthrpool *r, zlevctx *ctx, zdesinfo *d, uint32_t *failure) {
  const bool clsmiss = (d->flags2 & zdes_clsmiss) != 0;
  int32_t cur = 0;
  zthrblock *b = zthrtake(r, cur);
  ctx->start(ctx, d);
  while (ctx->next(ctx, d) != 0) {
    if (ctx->fetch != nullptr) {
      ctx->fetch(ctx, d);
    } else {
      zlevget(ctx, d);
    }
    ++r->obscount;
    if (ctx->filter != nullptr && ctx->filter(ctx) == 0) continue;
    if (!clsmiss && !zlevcomplete(ctx, d)) continue;
    write_row(r, b, ctx, d);
    zlevranges(ctx, d);
    if (b->rows < b->perblock) continue;
    if (!zthrnext(r, &b, &cur, failure)) return false;
  }
  return zthrlast(r, b, cur, failure);
}

void *from_pool(zpool *p, int64_t bytes) { return p->alloc(p, bytes, zpool_zeroed); }

// Adds worker t's distinct values of variable i that worker 0 lacks to worker 0's value tree.
bool merge_values(zthrpool *r, const zdesinfo *d, int32_t i, int32_t t) {
  zthrrec &w0 = r->recs[0], &w = r->recs[t];
  qvtree *into = w0.vtrees[i], *from = w.vtrees[i];
  const bool num = numeric(d->classes[i]);
  const int32_t size = r->vnodesize[i];
  const int32_t keyoff = num ? zthr_numvkeyoff : zthr_charvkeyoff;
  for (auto *n = static_cast<uint8_t *>(from->first(from->state)); n != nullptr;
       n = static_cast<uint8_t *>(from->next(n))) {
    if (into->find(into->state, n + keyoff) != nullptr) continue;
    if (w0.vused[i] == w0.vcap[i]) {
      auto *blk = static_cast<uint8_t *>(w0.vpools[i]->alloc2(w0.vpools[i], zthr_vnodes * int64_t{size}, 0));
      if (blk == nullptr) return false;
      w0.vblocks[i] = blk;
      w0.vused[i] = 0;
    }
    uint8_t *node = w0.vblocks[i] + static_cast<int64_t>(w0.vused[i]++) * size;
    std::memcpy(node, n, static_cast<size_t>(size));
    std::memset(node, 0, 16);
    if (!num) {
      char *key = reinterpret_cast<char *>(node + zthr_charvkeyoff);
      std::memcpy(node + 24, &key, 8);
    }
    into->insert(into->state, node);
  }
  zthrrec &wt = r->recs[t];
  wt.vtrees[i]->state = nullptr;
  wt.vtrees[i]->destroy(wt.vtrees[i]);
  wt.vtrees[i] = nullptr;
  wt.vpools[i]->destroy(wt.vpools[i]);
  wt.vpools[i] = nullptr;
  return true;
}

// The unformatted value rule of the serial pass, for a level met again.
void keep_smaller(zlevnode *into, const zthrlnode *from, bool num) {
  if (num) {
    if (is_missing(from->num)) {
      into->value.num = from->num;
    } else if (!is_missing(into->value.num) && from->num < into->value.num) {
      into->value.num = from->num;
    }
    return;
  }
  if (from->rawlen > 0 && std::memcmp(from->raw, into->value.raw, static_cast<size_t>(from->rawlen)) < 0) {
    std::memcpy(into->value.raw, from->raw, static_cast<size_t>(into->rawlen));
  }
}

// Merges worker t's levels of variable i into the context's tree.
bool merge_levels(zthrpool *r, zlevctx *ctx, const zdesinfo *d, int32_t i, int32_t t, zlevnode **spare) {
  const zclsvar &c = d->classes[i];
  const bool num = numeric(c);
  qvtree *tree = r->recs[t].ltrees[i];
  for (auto *n = static_cast<zthrlnode *>(tree->first(tree->state)); n != nullptr;
       n = static_cast<zthrlnode *>(tree->next(n))) {
    if (*spare == nullptr) *spare = static_cast<zlevnode *>(from_pool(ctx->pool, ctx->nodesize));
    if (*spare == nullptr) return false;
    zlevnode *node = *spare;
    std::memcpy(node->key, n->key, static_cast<size_t>(c.width));
    auto *found = static_cast<zlevnode *>(qvtreeins(&ctx->trees[i], node, c.width, zlev_keyoff));
    if (found != node) {
      found->freq += n->freq;
      if (n->first < found->first) found->first = n->first;
      keep_smaller(found, n, num);
      continue;
    }
    if (num) {
      node->value.num = n->num;
    } else {
      // The node is in the tree already: a failed copy leaves it a valid empty value.
      node->rawlen = 0;
      node->value.raw = static_cast<char *>(from_pool(ctx->pool, n->rawlen > 0 ? n->rawlen : 1));
      if (node->value.raw == nullptr) return false;
      std::memcpy(node->value.raw, n->raw, static_cast<size_t>(n->rawlen));
      node->rawlen = n->rawlen;
    }
    node->freq = n->freq;
    node->first = n->first;
    ++ctx->nlev[i];
    *spare = nullptr;
  }
  return true;
}

bool merge(zthrpool *r, zlevctx *ctx, const zdesinfo *d) {
  for (int32_t i = 0; i < d->nclass; ++i) ctx->nlev[i] = 0;
  if (r->keepvals != 0) {
    for (int32_t i = 0; i < d->nclass; ++i) {
      for (int32_t t = 1; t < r->nthreads; ++t) {
        if (!merge_values(r, d, i, t)) return false;
      }
    }
  }
  zlevnode *spare = nullptr;
  for (int32_t i = 0; i < d->nclass; ++i) {
    for (int32_t t = 0; t < r->nthreads; ++t) {
      if (!merge_levels(r, ctx, d, i, t, &spare)) return false;
      zthrrec &w = r->recs[t];
      w.ltrees[i]->state = nullptr;
      w.ltrees[i]->destroy(w.ltrees[i]);
      w.ltrees[i] = nullptr;
      w.lpools[i]->destroy(w.lpools[i]);
      w.lpools[i] = nullptr;
    }
  }
  if (spare != nullptr) ctx->pool->free(ctx->pool, spare, ctx->nodesize, 4);
  return true;
}

// A failed pass leaves the context as a new one, ready for the serial pass.
void restart(zlevctx *ctx, const zdesinfo *d) {
  for (int32_t i = 0; i < d->nclass; ++i) {
    ctx->trees[i] = nullptr;
    ctx->nlev[i] = 0;
  }
  for (int32_t i = 0; i < d->nvars; ++i) {
    ctx->minima[i] = DBL_MAX;
    ctx->maxima[i] = -DBL_MAX;
  }
}

}  // namespace

extern "C" {

int32_t zlevthreaded(zlevctx *ctx, zdesinfo *d) {
  zthrpool *r = ctx->thrpool;
  ctx->serial = 0;
  r->obscount = 0;
  for (int32_t t = 0; t < r->nthreads; ++t) {
    r->blocks[t].rows = 0;
    r->blocks[t].writepos = r->blocks[t].buffer;
    r->blocks[t].handovers = 0;
  }
  r->running = 1;
  uint32_t failure = 0;
  if (feed(r, ctx, d, &failure)) {
    if (merge(r, ctx, d)) {
      zlevpoolend(r, d, 0);
      return 0;
    }
    // Levels must not go missing without a word: the pass is redone serially.
    failure = qvst_kernel_nomem;
  }
  r->passerr = failure == qvst_kernel_nomem ? msg_effect_worker_out_of_memory : msg_effect_worker_failed;
  zlevpoolend(r, d, 1);
  // Only now: workers still at their blocks read it until the teardown has stopped them.
  r->keepvals = 0;
  r->nthreads = 0;
  restart(ctx, d);
  return 1;
}

void zlevnumber(zlevctx *ctx, zdesinfo *d, int32_t j) {
  zthrpool *r = ctx->thrpool;
  if (r == nullptr || r->valskept == 0 || r->hashmod == nullptr || r->recs == nullptr) return;
  zclsvar &c = d->classes[j];
  qvhashspec spec{};
  spec.valuelen = 4;
  spec.keylen = c.width;
  spec.sizebits = 12;
  spec.reserved24[0] = 2;
  spec.reserved24[1] = 5;
  qvmemkb(&spec.memkb);
  qvhash *h = r->hashmod->create(r->hashmod, &spec, nullptr, nullptr);
  if (h == nullptr) return;
  for (int32_t k = 0; k < c.nlevels; ++k) h->add(h, &k, c.levels[k], c.width);
  qvtree *tree = r->recs[0].vtrees[j];
  const bool num = numeric(c);
  for (auto *n = static_cast<uint8_t *>(tree->first(tree->state)); n != nullptr;
       n = static_cast<uint8_t *>(tree->next(n))) {
    uint8_t *levno = n + (num ? 24 : 16);
    const uint8_t *text = n + (num ? 28 : zthr_charvkeyoff + r->maxcharlen);
    void *found = nullptr;
    int32_t level = -1;
    if (h->find(h, text, c.width, &found) == 0 && found != nullptr) std::memcpy(&level, found, 4);
    std::memcpy(levno, &level, 4);
  }
  h->destroy(h);
}

}  // extern "C"
