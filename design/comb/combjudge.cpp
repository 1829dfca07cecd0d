// What the threaded feeder knows of one observation: the level index of every CLASS value,
// found by its unformatted value in worker 0's kept value trees (each node carries the number
// of the level its formatted text became), and the usability bits by the rules and in the
// order of zobslev, so that both scans take the same observations. The trees hold only the
// values of the observations the levelization took; a value they lack is formatted and looked
// up among the levels as zobslev does, since it may still show as a level (1.8 and 2.2 as 2).
#include <cmath>
#include <cstring>

#include "design/comb/combfeed.h"
#include "design/readers/obsusable.h"
#include "design/step/obslev.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "levels/levthr.h"

namespace {

bool numeric(const zclsvar &c) { return c.desc->type == qvvar_num; }

int32_t level_of(zthrpool *r, int32_t i, const void *value, int32_t len, bool num) {
  zthrrec &w0 = r->recs[0];
  qvtree *tree = w0.vtrees != nullptr ? w0.vtrees[i] : nullptr;
  if (tree == nullptr) return -1;
  const void *key = value;
  if (!num && len != r->maxcharlen) {
    // The trees hold texts blank-padded to the longest character variable.
    std::memset(w0.scratch, ' ', static_cast<size_t>(r->maxcharlen));
    std::memcpy(w0.scratch, value, static_cast<size_t>(len < r->maxcharlen ? len : r->maxcharlen));
    key = w0.scratch;
  }
  const auto *node = static_cast<const uint8_t *>(tree->find(tree->state, key));
  if (node == nullptr) return -1;
  int32_t level;
  std::memcpy(&level, node + (num ? 24 : 16), 4);
  return level;
}

// The level of entry i's formatted value; the observation's formatted values are fetched on
// the first value the trees lack. On the reading thread only: the trees are not touched.
int32_t formatted_level(zdesctx *ctx, int32_t i, bool &fetched) {
  if (!fetched) {
    ctx->fetch(ctx, "c", ctx->fmtvals);
    fetched = true;
  }
  return zlevfind(ctx->src, &ctx->design->classes[i], ctx->fmtvals[i]);
}

bool is_response_slot(const zdesctx *ctx, const int32_t *slot) {
  for (int32_t k = 0; k < ctx->nresp && ctx->resplevidx != nullptr; ++k) {
    if (ctx->resplevidx[k] == slot) return true;
  }
  return false;
}

// Level indexes; false when the walk stopped early at a value without a level because the
// observation cannot be used anyway.
bool class_levels(zdesctx *ctx, int32_t *needs, uint32_t &bits) {
  zdesinfo *d = ctx->design;
  zthrpool *r = ctx->scanstate;
  const bool stop_early = d->ncef == 0 && (d->flags2 & zdes_clsmiss) == 0;
  if (ctx->filter != nullptr && needs != nullptr) {
    std::memset(needs, 0, 4 * static_cast<size_t>(d->nclass));
    ctx->filter(needs, d->filterdata);
  }
  int32_t inum = 0, ichar = 0;
  bool fetched = false;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const zclsvar &c = d->classes[i];
    if (c.desc == nullptr) {
      ctx->levidx[i] = -1;
      continue;
    }
    const bool num = numeric(c);
    int32_t level = num ? level_of(r, i, &r->numslots[inum++], 8, true)
                        : level_of(r, i, r->charslots[ichar].buf, r->charslots[ichar].len, false);
    if (!num) ++ichar;
    if (level < 0) level = formatted_level(ctx, i, fetched);
    ctx->levidx[i] = level;
    // Only a variable the filter needs makes the observation incomplete.
    if (level >= 0 || (ctx->filter != nullptr && (needs == nullptr || needs[i] == 0))) continue;
    bits |= is_response_slot(ctx, &ctx->levidx[i]) ? zobs_badresp : zobs_missing | zobs_newlev;
    if (stop_early) return false;
  }
  return true;
}

// A missing CLASS level is forgiven when every effect can still use the observation.
void withdraw_missing(zdesctx *ctx, uint32_t &bits) {
  zdesinfo *d = ctx->design;
  if ((bits & zobs_missing) == 0 || d->ncef <= 0) return;
  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &eff = d->effects[e];
    if (eff.ncefm > 0 && zobsmis(&bits, ctx, d, e) == 0) return;
    for (int32_t k = 0; k < eff.nclsm; ++k) {
      if (ctx->levidx[eff.clsm[k]] == -1) return;
    }
  }
  bits &= ~uint32_t{zobs_missing};
}

bool bad_weight(double v, bool zero_allowed) { return is_missing(v) || (zero_allowed ? v < 0.0 : v <= 0.0); }

bool aux_missing(const zcontvar *v) { return v != nullptr && is_missing(v->centre); }

}  // namespace

uint32_t zcombjudge(zdesctx *ctx, int32_t *needs, const double *y, const double *w, const double *f) {
  zdesinfo *d = ctx->design;
  uint32_t bits = 0;
  if (d->nclass > 0 && !class_levels(ctx, needs, bits)) return bits;
  withdraw_missing(ctx, bits);
  for (int32_t i = 0; i < d->nvars; ++i) {
    if (d->vars[i].desc != nullptr && is_missing(ctx->contvals[i])) bits |= zobs_contmiss | zobs_missing;
  }
  if (aux_missing(ctx->auxvar1)) bits |= zobs_missing;
  if (aux_missing(ctx->auxvar2) || aux_missing(ctx->auxvar3)) bits |= zobs_badresp;
  for (int32_t k = 0; y != nullptr && k < ctx->nresp; ++k) {
    if (std::isnan(y[k])) bits |= zobs_badresp;
  }
  const bool zero_allowed = (d->flags2 & zdes_zerowgt) != 0;
  if (w != nullptr && ctx->wgtvars != nullptr && bad_weight(*w, zero_allowed)) bits |= zobs_badwgt;
  const bool has_freq = ctx->freqvar != nullptr || d->freqvar != nullptr;
  if (f != nullptr && has_freq && bad_weight(*f, zero_allowed)) bits |= zobs_badwgt;
  for (int32_t e = 0; e < d->neffects && d->ncef > 0; ++e) {
    if (d->effects[e].ncefm > 0) zobsmis(&bits, ctx, d, e);
  }
  return bits;
}
