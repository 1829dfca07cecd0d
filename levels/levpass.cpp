// The serial levelization pass: one observation after another in the calling thread, each
// adding its formatted CLASS values to the level trees and its continuous values to the
// ranges; and the default callbacks that read a host data set.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/data.h"
#include "host/failure.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "levels/levthr.h"

namespace {

void *node_block(zlevctx *ctx, int64_t size) {
  void *b = ctx->pool->alloc(ctx->pool, size, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// A level seen again: the stored unformatted value becomes the smallest one seen, a missing
// value winning over every number.
void merge_value(zlevnode *node, bool numeric, double num, const zlevraw *raw) {
  if (numeric) {
    if (is_missing(num)) {
      node->value.num = num;
    } else if (!is_missing(node->value.num) && num < node->value.num) {
      node->value.num = num;
    }
    return;
  }
  if (raw->len > 0 && std::memcmp(raw->buf, node->value.raw, static_cast<size_t>(raw->len)) < 0) {
    std::memcpy(node->value.raw, raw->buf, static_cast<size_t>(node->rawlen));
  }
}

// The level of the current value of variable i among the ones kept beside its tree; null
// when it is not one of them, or the variable has more levels than are kept.
zlevnode *seen_level(const zlevctx *ctx, int32_t i, int32_t width) {
  const int32_t n = ctx->nlev[i];
  if (ctx->seen == nullptr || n > zlev_seen) return nullptr;
  zlevnode *const *kept = ctx->seen + static_cast<ptrdiff_t>(i) * zlev_seen;
  const char *key = ctx->fmtbufs[i];
  for (int32_t k = 0; k < n; ++k) {
    if (std::memcmp(kept[k]->key, key, static_cast<size_t>(width)) == 0) return kept[k];
  }
  return nullptr;
}

}  // namespace

extern "C" {

// The frequency an observation adds: its FREQ value cut toward zero; missing, below 1 and
// values past int64 count 0.
int64_t zlevfreq(const zdesinfo *d, double f) {
  if (d->freqvar == nullptr) return 1;
  if (is_missing(f) || f < 1.0 || f >= 9.223372036854776e18) return 0;
  return static_cast<int64_t>(f);
}

// Whether the observation holds everything levelization needs of it.
bool zlevcomplete(const zlevctx *ctx, const zdesinfo *d) {
  for (int32_t k = 0; k < ctx->nnumcls; ++k) {
    const zclsvar &c = d->classes[ctx->numcls[k]];
    if (c.missing == 0 && c.cefonly == 0 && is_missing(ctx->numvals[k])) return false;
  }
  for (int32_t k = 0; k < ctx->ncharcls; ++k) {
    const zclsvar &c = d->classes[ctx->charcls[k]];
    const zlevraw &v = ctx->charvals[k];
    if (c.missing == 0 && c.cefonly == 0 && zlenblank(v.buf, static_cast<uint64_t>(v.len)) == 0) return false;
  }
  for (int32_t i = 0; i < d->nvars; ++i) {
    if (is_missing(ctx->contvals[i])) return false;
  }
  return true;
}

void zlevranges(zlevctx *ctx, const zdesinfo *d) {
  for (int32_t i = 0; i < d->nvars; ++i) {
    const double v = ctx->contvals[i];
    if (is_missing(v)) continue;
    if (is_missing(ctx->minima[i]) || v < ctx->minima[i]) ctx->minima[i] = v;
    if (is_missing(ctx->maxima[i]) || v > ctx->maxima[i]) ctx->maxima[i] = v;
  }
}

int32_t zdsnext(void *dataset) {
  if (dataset == nullptr) return 0;
  qvdsreqblk req{};
  req.dataset = dataset;
  qvdsreq(&req);
  return req.obs != nullptr ? 1 : 0;
}

void zlevpass(void *dataset, zlevctx *ctx, zdesinfo *d) {
  // A failed threaded pass has torn its pool down and left the thread count at 0.
  if (ctx->thrpool != nullptr && ctx->thrpool->nthreads > 0 && zlevthreaded(ctx, d) == 0) return;
  ctx->serial = 1;
  zlevnode *spare = nullptr, *last = nullptr;
  ctx->start(ctx, d);
  while (ctx->next(ctx, d) != 0) zlevobs(dataset, ctx, d, &last, &spare);
}

int32_t zlevobs(void *, zlevctx *ctx, zdesinfo *d, zlevnode **last, zlevnode **spare) {
  if (ctx->fetch != nullptr) {
    ctx->fetch(ctx, d);
  } else {
    zlevget(ctx, d);
  }
  if (ctx->filter != nullptr && ctx->filter(ctx) == 0) return 0;
  const bool clsmiss = (d->flags2 & zdes_clsmiss) != 0;
  if (!clsmiss && !zlevcomplete(ctx, d)) return 0;

  const int64_t f = zlevfreq(d, d->freqval);
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    const bool numeric = c.desc != nullptr && c.desc->type == qvvar_num;
    const double num = numeric ? ctx->numvals[inum] : 0.0;
    const zlevraw *raw = numeric ? nullptr : &ctx->charvals[ichar];
    numeric ? ++inum : ++ichar;
    if (ctx->needed[i] == 0) continue;
    if ((clsmiss && c.missing == 0) || c.cefonly != 0) {
      const bool absent = numeric ? is_missing(num) : zlenblank(raw->buf, static_cast<uint64_t>(raw->len)) == 0;
      if (absent) continue;
    }
    zlevnode *found = seen_level(ctx, i, c.width);
    if (found != nullptr) {
      merge_value(found, numeric, num, raw);
      found->freq += f;
      *last = found;
      continue;
    }
    if (*spare == nullptr) *spare = static_cast<zlevnode *>(node_block(ctx, ctx->nodesize));
    zlevnode *node = *spare;
    std::memcpy(node->key, ctx->fmtbufs[i], static_cast<size_t>(c.width));
    found = static_cast<zlevnode *>(qvtreeins(&ctx->trees[i], node, c.width, zlev_keyoff));
    if (found == node) {
      if (ctx->seen != nullptr && ctx->nlev[i] < zlev_seen) ctx->seen[i * zlev_seen + ctx->nlev[i]] = node;
      if (numeric) {
        node->value.num = num;
      } else {
        node->value.raw = static_cast<char *>(node_block(ctx, raw->len > 0 ? raw->len : 1));
        std::memcpy(node->value.raw, raw->buf, static_cast<size_t>(raw->len));
        node->rawlen = raw->len;
      }
      node->freq = f;
      node->first = ctx->nlev[i]++;
      *spare = nullptr;
    } else {
      merge_value(found, numeric, num, raw);
      found->freq += f;
    }
    *last = found;
  }

  zlevranges(ctx, d);
  return 1;
}

int32_t zlevstart(zlevctx *ctx, zdesinfo *d) {
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc != nullptr && desc->varnum > 0) qvfmtsync(ctx->userdata, 70, &desc->varnum, 1);
  }
  return qvdsrewind(ctx->userdata, 66) != 0 ? 1 : 0;
}

int32_t zlevread(zlevctx *ctx, zdesinfo *) { return zdsnext(ctx->userdata); }

int32_t zlevget(zlevctx *ctx, zdesinfo *d) {
  void *ds = ctx->userdata;
  for (int32_t i = 0; i < d->nvars; ++i) {
    if (d->vars[i].desc != nullptr) qvgetnum(ds, d->vars[i].desc->varnum, &ctx->contvals[i]);
  }
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    const qvvardesc *desc = c.desc;
    if (desc == nullptr) {
      ++ichar;
      continue;
    }
    zclswarn(&c);
    qvgetfmt(ds, desc->varnum, c.width, ctx->fmtbufs[i]);
    if (desc->type == qvvar_num) {
      qvgetnum(ds, desc->varnum, &ctx->numvals[inum++]);
    } else {
      zlevraw &v = ctx->charvals[ichar++];
      qvgetchar(ds, desc->varnum, v.len, v.buf);
    }
  }
  if (d->freqvar != nullptr && d->freqvar->desc != nullptr) qvgetnum(ds, d->freqvar->desc->varnum, &d->freqval);
  return 1;
}

void zclswarn(zclsvar *c) {
  if (c->truncwarned != 0 || c->desc == nullptr) return;
  const qvvardesc *desc = c->desc;
  const bool formatted = desc->fmtnamelen != 0 || desc->infmtnamelen != 0;
  const int32_t need = formatted ? desc->fmtwidth : desc->length;
  if (need <= c->width) return;
  const int32_t cat = c->trunccat != 0 && c->truncnum != 0 ? c->trunccat : qvcat_models;
  const int32_t num = c->trunccat != 0 && c->truncnum != 0 ? c->truncnum : msg_model_values_cut;
  qvmsg(cat, num, static_cast<int32_t>(desc->namelen), desc->name, c->width);
  c->truncwarned = 1;
}

}  // extern "C"
