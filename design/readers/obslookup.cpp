// The current level of every lookup constructed effect for the observation, from the tables
// the constructed-effect data pass built; the row builders then read it.
#include "base/tree.h"
#include "design/constructed/ceflookup.h"
#include "design/lib/levcombo.h"
#include "design/step/obslev.h"
#include "host/missing.h"

namespace {

// The level of one lookup: -1 none (the observation lacks something), -2 a column level
// without a table column, else the value variable's level.
int32_t lookup_level(const zdesctx *ctx, zceflkp &r) {
  const zlkpmap *map = r.override;
  if (map == nullptr) {
    map = &r.main;
    if (r.alt != nullptr) {
      // Read before standardising: the selector's own value.
      const double s = ctx->contvals[r.selector];
      if (is_missing(s)) return -1;
      if (s == 0) map = r.alt;
    }
  }
  int32_t h;
  if (map->tree != nullptr) {
    int32_t *key = zlkpkeys(r.probe);
    for (int32_t k = 0; k < r.nkeys; ++k) {
      key[k] = ctx->levidx[r.keys[k]];
      if (key[k] < 0) return -1;
    }
    ztrenode *root = map->tree;
    const ztrenode *found = ztrefind(&root, r.probe, 4 * r.nkeys, zlkp_keyoff, zcmpikey);
    if (found == nullptr) return -1;
    h = reinterpret_cast<const zlkpprobe *>(found)->row;
  } else {
    h = ctx->levidx[r.keys[0]];
  }
  const int32_t c = ctx->levidx[r.colvar];
  if (h < 0 || c < 0 || h >= map->nrows || map->entries == nullptr) return -1;
  if (c < r.leveloff) return -2;
  if (c - r.leveloff >= r.rowwidth) return -1;
  return map->entries[int64_t{h} * r.rowwidth + (c - r.leveloff)] - 1;
}

}  // namespace

extern "C" uint32_t zobslkp(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  if (!d->haslookup) return 0;
  uint32_t bits = 0;
  for (int32_t k = 0; k < d->ncef; ++k) {
    zcef &c = d->cefs[k];
    if (c.kind != zcef_lookup || c.lookup == nullptr) continue;
    auto &r = *static_cast<zceflkp *>(c.lookup);
    r.curlevel = -1;
    if (r.unavailable) {
      bits |= zobs_missing;
      continue;
    }
    r.curlevel = lookup_level(ctx, r);
    if (r.curlevel == -1) bits |= zobs_missing;
  }
  return bits;
}
