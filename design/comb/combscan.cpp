// The observed combination scan: the keys of the usable observations per effect go into the
// effect's main tree, read serially here or by the workers of the threaded pass and merged
// (combfeed.cpp). The tables are the trees in key order, laid out in member order (crossed
// members, then nesting ones).
#include "design/comb/combscan.h"

#include <cstring>

#include "base/services.h"
#include "base/tree.h"
#include "design/comb/combfeed.h"
#include "design/comb/combkeys.h"
#include "design/comb/combthread.h"
#include "design/step/obslev.h"
#include "host/failure.h"

namespace {

void serial_scan(zdesctx *ctx, zcombscanrec &s) {
  zdesinfo *d = ctx->design;
  const bool keepmiss = (d->flags2 & zdes_clsmiss) != 0;
  auto *key = static_cast<int32_t *>(zcombtake(s.pool, 4 * static_cast<int64_t>(d->nclass + 1), zpool_zeroed_node));
  ctx->rewind(ctx);
  while (ctx->next(ctx)) {
    const uint32_t bits = zobslev(ctx, s.resp, s.wgt, s.freq);
    if (!keepmiss && (bits & ~uint32_t{zobs_newlev | zobs_mmnone}) != 0) continue;
    for (int32_t e = 0; e < d->neffects; ++e) {
      zeffect &eff = d->effects[e];
      if (eff.nclsm <= 0) continue;
      zcombkey(eff, ctx->levidx, key);
      zcombinsert(s, eff, e, key);
    }
  }
}

// usedtab of every effect with CLASS members from its tree, from the context's pool.
void build_tables(zdesctx *ctx, zcombscanrec &s) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &eff = d->effects[e];
    if (eff.nclsm <= 0) continue;
    if (eff.nused <= 0) continue;
    auto *tab = static_cast<int32_t *>(zcombtake(pool, 4 * static_cast<int64_t>(eff.nclsm) * eff.nused, zpool_plain));
    int32_t row = 0;
    while (ztrenode *node = ztreord(s.roots[e])) {
      const auto *key = reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(node) + zcomb_keyoff);
      int32_t *out = tab + static_cast<int64_t>(row++) * eff.nclsm;
      std::memcpy(out, key + eff.nnest, sizeof(int32_t) * static_cast<size_t>(eff.ncross));
      std::memcpy(out + eff.ncross, key, sizeof(int32_t) * static_cast<size_t>(eff.nnest));
    }
    eff.usedtab = tab;
  }
}

}  // namespace

extern "C" void zcombscan(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  zcombscanrec s{};
  s.pool = qvpoolnew(nullptr, 1024, 0x1006);
  if (s.pool == nullptr) qvfail(qvrc_nomem, 0);
  const int32_t n = d->neffects > 0 ? d->neffects : 1;
  s.roots = static_cast<ztrenode **>(zcombtake(s.pool, 8 * static_cast<int64_t>(n), zpool_zeroed));
  s.spares = static_cast<ztrenode **>(zcombtake(s.pool, 8 * static_cast<int64_t>(n), zpool_zeroed));
  if ((d->flags & zdes_noresplink) == 0) {
    if (ctx->nresp > 0)
      s.resp = static_cast<double *>(zcombtake(s.pool, 8 * static_cast<int64_t>(ctx->nresp), zpool_plain));
    s.wgt = static_cast<double *>(zcombtake(s.pool, 8, zpool_plain));
    s.freq = static_cast<double *>(zcombtake(s.pool, 8, zpool_plain));
  }
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &eff = d->effects[e];
    if (eff.nclsm <= 0) continue;
    eff.usedtab = nullptr;
    eff.nused = 0;
  }
  if (ctx->threaded != 0 && zcombpass(ctx) != 0) {
    // A worker that fails leaves every table empty; the scan is not repeated.
    zcombfeed(ctx, s);
  } else {
    if (ctx->threaded != 0) zcombend(ctx);
    serial_scan(ctx, s);
  }
  build_tables(ctx, s);
  qvpooldel(s.pool);
}
