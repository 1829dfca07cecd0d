// The serial combination scan: each usable observation's key per effect goes into the effect's
// tree, a node being taken only when the previous one was inserted. The tables are the trees
// in key order, laid out in member order (crossed members, then nesting ones).
#include "design/combscan.h"

#include <cstring>

#include "design/levcombo.h"
#include "design/obslev.h"
#include "frame/services.h"
#include "host/failure.h"
#include "numeric/tree.h"

namespace {

constexpr int32_t kKeyOffset = 24;

struct Scan {
  zpool *pool;
  ztrenode **roots;
  ztrenode **spares;
  double *resp, *wgt, *freq;
};

void *take(zpool *pool, int64_t bytes, uint32_t flags) {
  void *b = pool->alloc(pool, bytes > 0 ? bytes : 8, flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

int32_t *key_of(ztrenode *node) {
  return reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(node) + kKeyOffset);
}

// The key: nesting members' levels, then the crossed members'.
void write_key(const zeffect &e, const int32_t *levidx, int32_t *key) {
  for (int32_t k = 0; k < e.nnest; ++k) key[k] = levidx[e.nest[k]];
  for (int32_t k = 0; k < e.ncross; ++k) key[e.nnest + k] = levidx[e.cross[k]];
}

// Puts the effect's spare node (or a new one) with this key into its tree.
void insert_key(Scan &s, zeffect &e, int32_t index, const int32_t *key) {
  // A key with no level would make a column that no observation can fall in.
  for (int32_t k = 0; k < e.nclsm; ++k)
    if (key[k] < 0) return;
  ztrenode *node = s.spares[index];
  if (node == nullptr) node = static_cast<ztrenode *>(take(s.pool, e.nclsm * 4 + 28, 0x2002));
  std::memcpy(key_of(node), key, sizeof(int32_t) * static_cast<size_t>(e.nclsm));
  if (ztrebld(&s.roots[index], node, e.nclsm * 4, kKeyOffset, &zcmpikey) == node) {
    ++e.nused;
    s.spares[index] = nullptr;
  } else {
    s.spares[index] = node;
  }
}

void serial_scan(zdesctx *ctx, Scan &s) {
  zdesinfo *d = ctx->design;
  const bool keepmiss = (d->flags2 & zdes_clsmiss) != 0;
  int32_t *key = static_cast<int32_t *>(take(s.pool, 4 * static_cast<int64_t>(d->nclass + 1), 0x2002));
  ctx->rewind(ctx);
  while (ctx->next(ctx)) {
    const uint32_t bits = zobslev(ctx, s.resp, s.wgt, s.freq);
    if (!keepmiss && (bits & ~uint32_t{zobs_newlev | zobs_mmnone}) != 0) continue;
    for (int32_t e = 0; e < d->neffects; ++e) {
      zeffect &eff = d->effects[e];
      if (eff.nclsm <= 0) continue;
      write_key(eff, ctx->levidx, key);
      insert_key(s, eff, e, key);
    }
  }
}

// usedtab of every effect with CLASS members from its tree, from the context's pool.
void build_tables(zdesctx *ctx, Scan &s) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &eff = d->effects[e];
    if (eff.nclsm <= 0) continue;
    if (eff.nused <= 0) continue;
    auto *tab = static_cast<int32_t *>(take(pool, 4 * static_cast<int64_t>(eff.nclsm) * eff.nused, 0x3004));
    int32_t row = 0;
    while (ztrenode *node = ztreord(s.roots[e])) {
      const int32_t *key = key_of(node);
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
  Scan s{};
  s.pool = qvpoolnew(nullptr, 1024, 0x1006);
  if (s.pool == nullptr) qvfail(qvrc_nomem, 0);
  const int32_t n = d->neffects > 0 ? d->neffects : 1;
  s.roots = static_cast<ztrenode **>(take(s.pool, 8 * static_cast<int64_t>(n), 0x3006));
  s.spares = static_cast<ztrenode **>(take(s.pool, 8 * static_cast<int64_t>(n), 0x3006));
  if ((d->flags & zdes_noresplink) == 0) {
    if (ctx->nresp > 0) s.resp = static_cast<double *>(take(s.pool, 8 * static_cast<int64_t>(ctx->nresp), 0x3004));
    s.wgt = static_cast<double *>(take(s.pool, 8, 0x3004));
    s.freq = static_cast<double *>(take(s.pool, 8, 0x3004));
  }
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &eff = d->effects[e];
    if (eff.nclsm <= 0) continue;
    eff.usedtab = nullptr;
    eff.nused = 0;
  }
  serial_scan(ctx, s);
  build_tables(ctx, s);
  qvpooldel(s.pool);
}
