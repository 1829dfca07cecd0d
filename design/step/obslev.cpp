/*
 * Turns the current observation of a design pass into level indexes, standardised continuous
 * values and a product and combination row per effect, and collects what went wrong as bits.
 * zobslev fetches into the context's arrays, looks up the CLASS levels, then the lookup effects,
 * and only then decides whether a missing bit can be withdrawn. Continuous values, weights and the
 * per-effect results follow, so bits set there stay. The mask of CLASS entries in use is made once
 * and kept on the design, shared by its contexts.
 */
#include "design/step/obslev.h"

#include <cmath>

#include "base/pools.h"
#include "design/constructed/ceflookup.h"
#include "design/lib/levcombo.h"
#include "design/readers/obsusable.h"
#include "design/readers/readers.h"
#include "host/missing.h"
#include "levels/levctx.h"

namespace {

// Compares addresses, not levels: resplevidx points at places in levidx, so a match says that this
// CLASS entry is a response.
bool is_response_slot(const zdesctx *ctx, const int32_t *slot) {
  for (int32_t r = 0; r < ctx->nresp && ctx->resplevidx != nullptr; ++r) {
    if (ctx->resplevidx[r] == slot) return true;
  }
  return false;
}

void mark(char *mask, const int32_t *list, int32_t n) {
  for (int32_t k = 0; k < n; ++k) mask[list[k]] = '1';
}

// '1' for every CLASS entry the model uses: effect members, the CLASS constituents of their
// constructed members (with a lookup's keys and column variable), and the responses' own entries.
char *make_usemask(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  auto *mask = static_cast<char *>(zpoolget(ctx->src->pool, d->nclass, 0));
  if (mask == nullptr) return nullptr;
  for (int32_t i = 0; i < d->nclass; ++i) mask[i] = '0';
  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &eff = d->effects[e];
    mark(mask, eff.clsm, eff.nclsm);
    // An effect may bring its own set of constructed members, yet the CLASS indexes in them still
    // count in this design's mask.
    const zdesinfo *owner = eff.cefset != nullptr ? eff.cefset : d;
    for (int32_t m = 0; m < eff.ncefm; ++m) {
      const zcef &c = owner->cefs[eff.cefm[m]];
      mark(mask, c.cls, c.ncls);
      if (c.kind == zcef_lookup && c.lookup != nullptr) {
        const auto &r = *static_cast<const zceflkp *>(c.lookup);
        mark(mask, r.keys, r.nkeys);
        mark(mask, &r.colvar, 1);
      }
    }
  }
  for (int32_t i = 0; i < d->nclass; ++i) {
    for (int32_t r = 0; r < ctx->nresp; ++r) {
      const qvvardesc *resp = ctx->respvars[r].desc, *cls = d->classes[i].desc;
      if (resp != nullptr && cls != nullptr && resp->varnum == cls->varnum) mask[i] = '1';
    }
  }
  // Stored only once filled; when the pool has no room usemask stays null and the next call tries
  // again.
  d->usemask = mask;
  return mask;
}

bool bad_weight(double v, bool zero_allowed) { return is_missing(v) || (zero_allowed ? v < 0.0 : v <= 0.0); }

bool aux_missing(const zcontvar *v) { return v != nullptr && is_missing(v->centre); }

}  // namespace

extern "C" {

const char *zobsusemask(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  // Null means either no CLASS entries or no room in the pool.
  return d->usemask != nullptr || d->nclass == 0 ? d->usemask : make_usemask(ctx);
}

uint32_t zobslev(zdesctx *ctx, double *y, double *w, double *f) {
  zdesinfo *d = ctx->design;
  if (ctx->fetch == nullptr) ctx->fetch = reinterpret_cast<zfetchfn>(zentry(reinterpret_cast<void *>(&zobsget)));
  ctx->fetch(ctx, "zcywf", ctx->contvals, ctx->fmtvals, y, w, f);
  uint32_t bits = 0;
  const bool fullrank = (d->flags & zdes_fullrank) != 0;
  bool model_without_level = false;

  int32_t *needs = nullptr;
  if (d->nclass > 0) {
    if (ctx->filter != nullptr) {
      needs = static_cast<int32_t *>(zpoolget(ctx->src->pool, 4 * int64_t{d->nclass}, zpool_zero));
      if (needs != nullptr) ctx->filter(needs, d->filterdata);
    }
    for (int32_t i = 0; i < d->nclass; ++i) {
      zclsvar &c = d->classes[i];
      if (c.desc == nullptr) continue;  // an entry without a variable keeps its index
      ctx->levidx[i] = zlevfind(ctx->src, &c, ctx->fmtvals[i]);
      if (ctx->levidx[i] >= 0 || (ctx->filter != nullptr && (needs == nullptr || needs[i] == 0))) continue;
      if (is_response_slot(ctx, &ctx->levidx[i])) {
        bits |= zobs_badresp;
        continue;
      }
      // The missing bit may be withdrawn below, the new-level bit is not.
      bits |= zobs_missing | zobs_newlev;
      if (!fullrank) continue;
      const char *mask = d->usemask != nullptr ? d->usemask : make_usemask(ctx);
      // Kept apart from the bits because the test for constructed effects can still cancel it;
      // otherwise it becomes zobs_nocode near the end.
      if (mask != nullptr && mask[i] == '1') model_without_level = true;
    }
  }

  // Runs before the test below because a lookup without a level reports 0x02, which is
  // zobs_missing.
  bits |= zobslkp(ctx);

  // A design with constructed effects may still use an observation some variable failed.
  if ((bits & zobs_missing) && d->ncef > 0) {
    bool usable = true;
    for (int32_t e = 0; e < d->neffects && usable; ++e) {
      const zeffect &eff = d->effects[e];
      if (eff.ncefm > 0 && zobsmis(&bits, ctx, d, e) == 0) usable = false;
      for (int32_t k = 0; k < eff.nclsm && usable; ++k) usable = ctx->levidx[eff.clsm[k]] != -1;
    }
    if (usable) {
      bits &= ~static_cast<uint32_t>(zobs_missing);
      model_without_level = false;
    }
  }

  const bool standardise = (d->flags & zdes_nostd) == 0;
  for (int32_t i = 0; i < d->nvars; ++i) {
    const zcontvar &v = d->vars[i];
    if (v.desc == nullptr) continue;
    // A reference, so the standardised value replaces the raw one and the effect products read it.
    // With centre 50 and half range 20, 60 becomes 0.5; a half range of 0 gives 0.
    double &x = ctx->contvals[i];
    if (is_missing(x)) {
      bits |= zobs_contmiss | zobs_missing;
    } else if (standardise) {
      x = v.halfrange > 0.0 ? (x - v.centre) / v.halfrange : 0.0;
    }
  }

  if (aux_missing(ctx->auxvar1)) bits |= zobs_missing;
  if (aux_missing(ctx->auxvar2) || aux_missing(ctx->auxvar3)) bits |= zobs_badresp;
  for (int32_t r = 0; y != nullptr && r < ctx->nresp; ++r) {
    if (std::isnan(y[r])) bits |= zobs_badresp;
  }
  const bool zero_allowed = (d->flags2 & zdes_zerowgt) != 0;
  if (w != nullptr && ctx->wgtvars != nullptr && bad_weight(*w, zero_allowed)) bits |= zobs_badwgt;
  const bool has_freq = ctx->freqvar != nullptr || d->freqvar != nullptr;
  if (f != nullptr && has_freq && bad_weight(*f, zero_allowed)) bits |= zobs_badwgt;

  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &eff = d->effects[e];
    // The loop above ran only for a missing bit and stopped at the first failure, so each effect
    // with constructed members is asked again here for its bits.
    if (eff.ncefm > 0) zobsmis(&bits, ctx, d, e);
    // Without continuous members the product stays 1; once missing it stays missing.
    double p = 1.0;
    for (int32_t k = 0; k < eff.ncont; ++k) {
      if (d->vars[eff.cont[k]].desc == nullptr) continue;
      const double x = ctx->contvals[eff.cont[k]];
      p = is_missing(p) || is_missing(x) ? standard_missing() : p * x;
      if (is_missing(p)) bits |= zobs_nocode;  // an overflow to infinity counts too
    }
    d->effobs[e].product = p;
  }

  if (!fullrank) {
    for (int32_t e = 0; e < d->neffects; ++e) {
      const zeffect &eff = d->effects[e];
      int32_t row;
      if (eff.ncols == 0) {
        row = -1;
      } else if (eff.nclsm == 0) {
        row = 0;
      } else if (eff.usedtab == nullptr) {
        row = -1;
      } else {
        row = zcombrow(&eff, ctx->levidx);
        // A row of nused or more is a combination outside the effect's table.
        if (row >= eff.nused) bits |= zobs_nocode | zobs_missing;
      }
      d->effobs[e].combo = row;
    }
  }

  if (model_without_level) bits |= zobs_nocode;
  if (needs != nullptr) ctx->src->pool->free(ctx->src->pool, needs, -1, 4);
  return bits;
}

}  // extern "C"
