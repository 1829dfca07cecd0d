// The levelization step of the preparation pass: a level context reading through the design
// context's callbacks, the check of reference levels given by value, then the level arrays and
// the ranges.
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/text.h"
#include "base/threadopt.h"
#include "base/tree.h"
#include "design/readers/readers.h"
#include "design/step/desprep.h"
#include "host/failure.h"
#include "host/missing.h"
#include "levels/levthr.h"

namespace {

template <typename F>
F entry_of(F routine) {
  return reinterpret_cast<F>(zentry(reinterpret_cast<void *>(routine)));
}

void release_entries(zlevctx *lctx) {
  for (void *e : {reinterpret_cast<void *>(lctx->start), reinterpret_cast<void *>(lctx->next),
                  reinterpret_cast<void *>(lctx->fetch), reinterpret_cast<void *>(lctx->filter)}) {
    if (e != nullptr) qventryfree(e);
  }
  lctx->start = lctx->next = lctx->fetch = nullptr;
  lctx->filter = nullptr;
}

char *text_block(int32_t size) {
  zpool *pool = qrn_host->hostpool;
  auto *b = static_cast<char *>(pool->alloc(pool, size > 0 ? size : 1, zpool_plain));
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

void free_text(char *b) { qrn_host->hostpool->free(qrn_host->hostpool, b, -1, 4); }

// Whether a level of the variable's tree is the reference value, compared as the levels will
// be once listed (left-justified unless the entry keeps leading blanks).
bool reference_found(const zclsvar &c, void *tree, int32_t nlev) {
  const int32_t tl = static_cast<int32_t>(std::strlen(c.reftext != nullptr ? c.reftext : ""));
  char *ref = text_block(tl);
  if (tl > 0) std::memcpy(ref, c.reftext, static_cast<size_t>(tl));
  if (c.nojustify == 0) zjustify(ref, tl, 'l', nullptr, nullptr);
  const uint64_t rl = zlenblank(ref, static_cast<uint64_t>(tl));
  char *level = text_block(c.width);
  bool found = false;
  auto *root = static_cast<ztrenode *>(tree);
  for (int32_t k = 0; k < nlev && !found; ++k) {
    const auto *node = reinterpret_cast<const zlevnode *>(ztreord(root));
    if (node == nullptr) break;
    std::memcpy(level, node->key, static_cast<size_t>(c.width));
    if (c.nojustify == 0) zjustify(level, c.width, 'l', nullptr, nullptr);
    found = zlenblank(level, static_cast<uint64_t>(c.width)) == rl && std::memcmp(level, ref, rl) == 0;
  }
  ztreordend(root);
  free_text(level);
  free_text(ref);
  return found;
}

// Threaded only when the context asks or the test switch forces it; 1 when the pool is ready.
int32_t choose_path(zdesctx *ctx, zlevctx *lctx) {
  const int32_t sw = ztestthread("zlev", 4);
  if (sw == 0) ctx->threaded = 0;
  if (sw == 1) ctx->threaded = 1;
  return ctx->threaded != 0 ? zlevpool(ctx, lctx) : 0;
}

// Worker 0's value trees stay for a threaded combination scan, which finds the observations'
// levels in them; otherwise what a threaded pass kept goes as soon as the levels are listed.
void release_kept(zdesctx *ctx, bool scan_follows) {
  zthrpool *r = ctx->scanstate;
  if (r == nullptr || r->setup == 0) return;
  const bool scans = (ctx->design->flags & zdes_fullrank) == 0 && ctx->threaded != 0 && r->valskept != 0;
  if (scan_follows && scans) return;
  zlevpoolkept(r);
}

}  // namespace

extern "C" int32_t zdesprep_levels(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  void *ds = ctx->src->dataset;
  zlevctx *lctx = zlevnew(ds, d);
  release_entries(lctx);
  lctx->start = entry_of(&zhkmeth);
  lctx->next = entry_of(&zobsnxf);
  lctx->fetch = entry_of(&zclsget);
  if (ctx->filter != nullptr) lctx->filter = entry_of(&zobsflt);
  lctx->userdata = ctx;

  if (choose_path(ctx, lctx) == 0) {
    for (int32_t i = 0; i < d->nclass && ds != nullptr; ++i) {
      const qvvardesc *desc = d->classes[i].desc;
      if (desc != nullptr && desc->varnum > 0) qvfmtsync(ds, 70, &desc->varnum, 1);
    }
  }
  zlevpass(ds, lctx, d);
  if (lctx->thrpool != nullptr && lctx->thrpool->nthreads <= 0) ctx->threaded = 0;

  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    // The ordering rewrites ref with a level number; every preparation starts from the code given.
    if (c.refgiven == 0) {
      c.refgiven = c.ref;
    } else {
      c.ref = c.refgiven;
    }
    if (c.ref != zref_value || lctx->nlev[i] == 0) continue;
    if (reference_found(c, lctx->trees[i], lctx->nlev[i])) continue;
    qvmsg(qvcat_models, msg_model_reference_not_a_level, static_cast<int32_t>(c.desc->namelen), c.desc->name);
    d->severity = zmax(d->severity, 112);
    release_kept(ctx, false);
    release_entries(lctx);
    qvpooldel(lctx->pool);
    return 2;
  }

  zpool *pool = ctx->src->pool;
  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    if (lctx->nlev[i] > 0) c.nlevels = zlevlist(pool, lctx, d, i, &c.levels);
  }
  for (int32_t i = 0; i < d->nvars; ++i) {
    zcontvar &v = d->vars[i];
    v.range = zlevctr(pool, lctx, d, i, &v.centre);
    // No value seen: a centre kept from an earlier preparation must not pass for one.
    if (v.range == 0) v.centre = standard_missing();
  }
  release_kept(ctx, true);
  release_entries(lctx);
  qvpooldel(lctx->pool);
  return 0;
}
