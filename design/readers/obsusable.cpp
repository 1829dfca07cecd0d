// Usability of the current observation for the constructed members of one effect, after the
// level indexes and continuous values of the context are filled.
#include "design/readers/obsusable.h"

#include "design/constructed/ceflookup.h"
#include "host/missing.h"

namespace {

// Decides whether the current observation can enter an effect, by testing its constructed members
// in turn against the level indexes and continuous values already in the context. zobsmis stops at
// the first member that fails and records the outcome in the caller's bits, which also carry a
// failure over to later effects. zvarlnk separately ties responses to the level slots of matching
// CLASS variables.
bool multimember_usable(uint32_t *bits, const zdesctx *ctx, const zcef &m, zeffect &effect) {
  const bool weighted = m.nnum > 0;
  bool any = false;
  for (int32_t j = 0; j < m.ncls; ++j) {
    if (ctx->levidx[m.cls[j]] < 0) continue;
    any = true;
    if (weighted && j < m.nnum && is_missing(ctx->contvals[m.num[j]])) return false;
  }
  if (!any) {
    if (m.mmallmiss == 0) return false;
    *bits |= 0x40;
    effect.allmissmark = 1;
    return true;
  }
  if (m.mmnorm != 0 && weighted) {
    // Only constituents with a level count towards the divisor: weights 2 and -2 that both have
    // levels sum to 0 and make the observation unusable, but if the second has no level the sum is
    // 2.
    double sum = 0.0;
    for (int32_t j = 0; j < m.ncls && j < m.nnum; ++j) {
      if (ctx->levidx[m.cls[j]] >= 0) sum += ctx->contvals[m.num[j]];
    }
    if (is_missing(sum) || sum == 0.0) return false;
  }
  return true;
}

bool numbers_present(const zdesctx *ctx, const zcef &m) {
  for (int32_t j = 0; j < m.nnum; ++j) {
    if (is_missing(ctx->contvals[m.num[j]])) return false;
  }
  return true;
}

bool member_usable(uint32_t *bits, const zdesctx *ctx, const zdesinfo *d, const zcef &m, zeffect &effect) {
  switch (m.kind) {
    case zcef_multimember: return multimember_usable(bits, ctx, m, effect);
    case zcef_collection:
      for (int32_t j = 0; j < m.ncls; ++j) {
        if (ctx->levidx[m.cls[j]] < 0) return false;
      }
      return numbers_present(ctx, m);
    case zcef_spline:
    case zcef_polynomial: return numbers_present(ctx, m);
    // Only -1 rejects the observation; a curlevel of -2 passes. The level must already have been
    // set for this observation.
    case zcef_lookup:
      // Until the data pass has built the tables there is no result to test.
      return d->haslookup == 0 || m.lookup == nullptr || static_cast<const zceflkp *>(m.lookup)->curlevel != -1;
    default: return true;
  }
}

}  // namespace

extern "C" {

int32_t zobsmis(uint32_t *bits, zdesctx *ctx, zdesinfo *d, int32_t e) {
  // A failure in one effect makes later calls return here, leaving their allmissmark as it was,
  // until the caller clears the bit.
  if ((*bits & 0x20) != 0) return 0;
  zeffect &effect = d->effects[e];
  effect.allmissmark = 0;
  const zdesinfo *set = effect.cefset != nullptr ? effect.cefset : d;
  for (int32_t k = 0; k < effect.ncefm; ++k) {
    if (!member_usable(bits, ctx, d, set->cefs[effect.cefm[k]], effect)) {
      *bits |= 0x22;
      return 0;
    }
  }
  return 1;
}

void zvarlnk(zdesctx *ctx) {
  const zdesinfo *d = ctx->design;
  for (int32_t r = 0; r < ctx->nresp; ++r) {
    ctx->resplevidx[r] = nullptr;
    const qvvardesc *resp = ctx->respvars[r].desc;
    if (resp == nullptr) continue;
    for (int32_t i = 0; i < d->nclass; ++i) {
      const qvvardesc *cls = d->classes[i].desc;
      if (cls != nullptr && cls->varnum == resp->varnum) {
        // Stores an address, not a level, so the link follows each new observation but must be
        // remade if levidx is reallocated.
        ctx->resplevidx[r] = &ctx->levidx[i];
        break;
      }
    }
  }
}

int32_t zpoolfre(zpool *pool, void *block, int64_t size, int32_t mode) {
  pool->free(pool, block, size, mode);
  return 0;
}

}  // extern "C"
