// Set-up of the threaded combination pass on the pool the levelization kept with worker 0's
// value trees: per worker a node pool, a tree and a first block of nodes for every effect with
// CLASS members, the four objects and the worker itself, then the fetch slots and one buffer
// of records per worker within a tenth of memory. Whatever fails tears it all down.

#include "base/services.h"
#include "design/comb/combkeys.h"
#include "design/comb/combthread.h"
#include "levels/levthr.h"

namespace {

constexpr int32_t kNodesPerBlock = 50;

int32_t class_effects(const zdesinfo *d) {
  int32_t n = 0;
  for (int32_t e = 0; e < d->neffects; ++e) n += d->effects[e].nclsm > 0 ? 1 : 0;
  return n;
}

bool start_workers(zthrpool *r) {
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrslot &w = r->recs[t];
    w.owner = r;
    w.errcode = 0;
    w.cpools = zthrtakeof<zpool *>(r, r->neffects);
    w.recovery = zthrtakeof<char>(r, 656);
    if (!w.cpools || !w.recovery) return false;
    for (int32_t k = 0; k < r->neffects; ++k) {
      w.cpools[k] = zthrunnamedpool();
      if (!w.cpools[k]) return false;
    }
    if (!zthrstartone(r, t, zcombthrd)) return false;
  }
  return true;
}

bool make_trees(zthrpool *r, const zdesinfo *d) {
  const int32_t neff = r->neffects;
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrslot &w = r->recs[t];
    w.ctrees = zthrtakeof<qvtree *>(r, neff);
    w.ccap = zthrtakeof<int32_t>(r, neff);
    w.cused = zthrtakeof<int32_t>(r, neff);
    w.cblocks = zthrtakeof<uint8_t *>(r, neff);
    w.levcopy = zthrtakeof<int32_t>(r, d->nclass);
    if (!w.ctrees || !w.ccap || !w.cused || !w.cblocks || !w.levcopy) return false;
    int32_t k = 0;
    for (int32_t e = 0; e < d->neffects; ++e) {
      const int32_t members = d->effects[e].nclsm;
      if (members <= 0) continue;
      if (t == 0) r->cnodesize[k] = zthrround8(zcomb_keyoff + 4 * int64_t{members});
      const qvtreespec shape{members, zcomb_keyoff, qvtree_ints, 1};
      w.ccap[k] = kNodesPerBlock;
      w.ctrees[k] = r->treemod->create(r->treemod, &shape, nullptr, nullptr);
      w.cblocks[k] =
          static_cast<uint8_t *>(w.cpools[k]->alloc2(w.cpools[k], kNodesPerBlock * int64_t{r->cnodesize[k]}, 0));
      if (!w.ctrees[k] || !w.cblocks[k]) return false;
      ++k;
    }
  }
  return true;
}

// What the feeder's fetch fills: a double per numeric CLASS variable, a text per character one.
bool make_slots(zthrpool *r, const zdesinfo *d) {
  int32_t nnum = 0, nchar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc == nullptr) continue;
    (desc->type == qvvar_num ? nnum : nchar) += 1;
  }
  r->numslots = zthrtakeof<double>(r, nnum);
  r->charslots = zthrtakeof<zlevraw>(r, nchar);
  if (!r->numslots || !r->charslots) return false;
  int32_t c = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc == nullptr || desc->type == qvvar_num) continue;
    zlevraw &slot = r->charslots[c++];
    slot.len = desc->length;
    slot.buf = zthrtakeof<char>(r, desc->length);
    if (!slot.buf) return false;
  }
  return true;
}

bool make_buffers(zthrpool *r, zdesinfo *d) {
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrbuf &b = r->blocks[t];
    b.nodesizes = r->cnodesize;
    b.thread = t;
    b.rowsize = r->rowsize;
    b.perblock = r->perblock;
    b.design = d;
    b.lctx = nullptr;
    b.needrows = nullptr;
    b.rows = b.handovers = 0;
    b.buffer = zthrtakeof<uint8_t>(r, int64_t{r->perblock} * r->rowsize);
    if (!b.buffer) return false;
    b.writepos = b.buffer;
    r->recs[t].block = &b;
  }
  return true;
}

bool set_up(zthrpool *r, zdesinfo *d) {
  r->handles = zthrtakeof<qvworker *>(r, r->nthreads);
  if (!r->handles || !start_workers(r)) return false;
  r->cnodesize = zthrtakeof<int32_t>(r, r->neffects);
  if (!r->cnodesize || !make_trees(r, d) || !make_slots(r, d)) return false;
  r->rowsize = zcombrecbytes(d->nclass);
  r->perblock = zcombrows(r->nthreads, r->rowsize, r->perblock, qvmemkb(nullptr));
  return make_buffers(r, d);
}

}  // namespace

extern "C" int32_t zcombpass(zdesctx *ctx) {
  zthrpool *r = ctx->scanstate;
  zdesinfo *d = ctx->design;
  if (r == nullptr || ctx->threaded == 0 || d->nclass <= 0 || r->nthreads <= 0) return 0;
  // The feeder finds levels only in what the levelization kept.
  if (r->setup == 0 || r->valskept == 0 || r->pool == nullptr || r->recs == nullptr || r->blocks == nullptr ||
      r->treemod == nullptr) {
    return 0;
  }
  const int32_t neff = class_effects(d);
  if (neff == 0) return 0;
  r->running = 0;
  r->started = 0;
  r->combsetup = 0;
  // Known before any pool is made, so that the teardown finds every one.
  r->neffects = neff;
  if (!set_up(r, d)) {
    zcombend(ctx);
    return 0;
  }
  r->combsetup = 1;
  return 1;
}
