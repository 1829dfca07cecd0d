// The current values of one constructed effect: multimember counts, collections of values
// and codings, lookups; splines and polynomials are in cefbasis.cpp.
#include "design/constructed/cefval.h"

#include <cmath>
#include <cstring>

#include "base/tree.h"
#include "design/constructed/ceflookup.h"
#include "design/lib/levcombo.h"
#include "design/record/design.h"
#include "design/step/levcode.h"
#include "host/missing.h"
#include "numeric/kernels.h"

namespace {

constexpr double kTinySum = 1.110223024625157e-12;

bool full_rank(const zdesctx *ctx) { return (ctx->design->flags & zdes_fullrank) != 0; }

// Adds into v, so the array must be zero on entry. Two class variables whose levels map to the
// same column give 2 there with unit weights, or 1 after normalising.
void multimember(const zdesctx *ctx, zcef *c, double *v) {
  double sum = 0;
  for (int32_t k = 0; k < c->ncls; ++k) {
    const int32_t L = ctx->levidx[c->cls[k]];
    // A class variable without a level adds nothing to the values or the sum.
    if (L < 0) continue;
    // Weights go with class variables by position, so num needs an entry for each of them when
    // nnum is above zero.
    const double w = c->nnum > 0 ? ctx->contvals[c->num[k]] : 1.0;
    v[c->colmaps[k][L]] += w;
    sum += w;
  }
  c->sumwgt = sum;
  // A sum of exactly zero leaves the values as they were added. Weights 1 and -1 in different
  // columns stay so.
  if (!c->mmnorm || sum == 0) return;
  if (std::fabs(sum) > kTinySum) {
    zscal(v, v, c->nvals, 1.0 / sum);
  } else {
    // A tiny sum, or a missing one.
    std::memset(v, 0, sizeof(double) * static_cast<size_t>(c->nvals));
  }
}

// Numeric values come first, then one block per class variable. Two numerics and a class with 3
// levels fill 5 columns, or 4 with full rank, and without full rank level 1 sets column 3.
void collection(const zdesctx *ctx, const zcef *c, double *v) {
  const zdesinfo *d = ctx->design;
  int32_t at = 0;
  for (int32_t k = 0; k < c->nnum; ++k) v[at++] = ctx->contvals[c->num[k]];
  for (int32_t k = 0; k < c->ncls; ++k) {
    const zclsvar &a = d->classes[c->cls[k]];
    const int32_t N = a.nlevels, L = ctx->levidx[c->cls[k]];
    if (L >= 0) {
      if (full_rank(ctx)) {
        zlevcode(&a, v + at, L, N - 1, 1.0);
      } else {
        v[at + L] = 1;
      }
    }
    // The position moves on even without a level, so that later blocks keep their columns. The
    // skipped block stays zero.
    at += full_rank(ctx) ? N - 1 : N;
  }
}

// The level of the value variable for the observation, as zobslev finds it.
int32_t lookup_level(const zdesctx *ctx, zceflkp *r) {
  // An override comes before everything. Otherwise a selector of 0 picks the alternative table,
  // any other value the main one, and a missing one gives no level.
  const zlkpmap *map = r->override;
  if (map == nullptr) {
    if (r->alt != nullptr) {
      const double s = ctx->contvals[r->selector];
      if (is_missing(s)) return -1;
      map = s == 0 ? r->alt : &r->main;
    } else {
      map = &r->main;
    }
  }
  int32_t row;
  if (map->tree != nullptr) {
    // With a tree the levels of all key variables form the search key. Without one the level of
    // the first key variable is itself the row.
    int32_t *key = zlkpkeys(r->probe);
    for (int32_t k = 0; k < r->nkeys; ++k) {
      key[k] = ctx->levidx[r->keys[k]];
      if (key[k] < 0) return -1;
    }
    // The search gets the address of a local copy, so map->tree itself keeps its value.
    ztrenode *root = map->tree;
    const ztrenode *found = ztrefind(&root, r->probe, 4 * r->nkeys, zlkp_keyoff, zcmpikey);
    if (found == nullptr) return -1;
    row = reinterpret_cast<const zlkpprobe *>(found)->row;
  } else {
    row = ctx->levidx[r->keys[0]];
  }
  // A design read through request blocks has no cells.
  if (row < 0 || row >= map->nrows || map->entries == nullptr) return -1;
  const int32_t c = ctx->levidx[r->colvar];
  if (c < 0) return -1;
  // A column level below leveloff gets its own answer, -2, apart from the -1 for a level that is
  // not found.
  if (c < r->leveloff) return -2;
  if (c - r->leveloff >= r->rowwidth) return -1;
  // Entries count levels from 1, so 0 turns into -1, no level. Row 2, width 4, column level 3 and
  // leveloff 1 read entry 2 * 4 + 3 - 1 = 10.
  return map->entries[static_cast<int64_t>(row) * r->rowwidth + c - r->leveloff] - 1;
}

void lookup(const zdesctx *ctx, const zcef *c, double *v) {
  auto *r = static_cast<zceflkp *>(c->lookup);
  const zclsvar &a = ctx->design->classes[r->valuevar];
  // A level already in curlevel is used as it is, and -1 means it has yet to be looked up. The
  // reset at the end stops it from serving a second call.
  int32_t h = r->curlevel;
  if (h == -1 && !r->unavailable) h = lookup_level(ctx, r);
  const int32_t N = a.nlevels, width = full_rank(ctx) ? N - 1 : N;
  const int32_t col = ctx->levidx[r->colvar];
  // For column levels below leveloff the values stay zero. Otherwise an unknown level makes every
  // column missing.
  if (col >= r->leveloff) {
    if (h < 0) {
      for (int32_t k = 0; k < width; ++k) v[k] = standard_missing();
    } else if (full_rank(ctx)) {
      zlevcode(&a, v, h, N - 1, 1.0);
    } else {
      v[h] = 1;
    }
  }
  r->curlevel = -1;
}

}  // namespace

extern "C" {

// Effects that share values are computed through their owner. The first call fills the values of
// all and the others return at once. The evaluated mark is set but not cleared here, so it has to
// be cleared before the next observation.
void zcefval(zdesctx *ctx, zcef *cef) {
  zcef *target = cef;
  if (cef->sharesvals) {
    target = &ctx->design->cefs[cef->owner];
    if (target->evaluated) return;
  }
  double *v = target->values;
  // The clearing is needed because the methods below add to the array or set only some of its
  // columns.
  if (target->nvals > 0) std::memset(v, 0, sizeof(double) * static_cast<size_t>(target->nvals));
  switch (target->kind) {
    case zcef_multimember: multimember(ctx, target, v); break;
    case zcef_collection: collection(ctx, target, v); break;
    case zcef_spline: zcefspline(ctx, target, v); break;
    case zcef_polynomial: zcefpolyval(ctx, target, v); break;
    case zcef_lookup: lookup(ctx, target, v); break;
    default: break;
  }
  if (cef->sharesvals) target->evaluated = 1;
}

}  // extern "C"
