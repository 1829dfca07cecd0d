#include "design/step/desrow.h"

#include <cstring>

#include "design/constructed/cefval.h"
#include "design/step/levcode.h"

namespace {

zcef &member(zdesinfo *d, const zeffect &e, int32_t m) {
  zdesinfo *owner = e.cefset != nullptr ? e.cefset : d;
  return owner->cefs[e.cefm[m]];
}

// The first crossed member of the first effect of a model without intercept takes every
// level as a column, coded as a plain indicator.
bool all_levels(const zdesinfo *d, int32_t e, int32_t m) { return (d->flags & zdes_noint) && e == 0 && m == 0; }

// Steps shared by the row and the single-effect forms: the effect's own part, then its
// constructed members multiplied in from the last to the first.
void effect_columns(zdesctx *ctx, int32_t e, double *row) {
  zdesinfo *d = ctx->design;
  const zeffect &eff = d->effects[e];
  double *out = row + eff.firstcol;
  int32_t width, remaining = eff.ncefm;
  if (eff.ncont > 0 || eff.nclsm > 0 || eff.ncefm == 0) {
    zeffrow(ctx, e, out);
    width = eff.ncombos;
  } else {
    const zcef &last = member(d, eff, eff.ncefm - 1);
    std::memcpy(out, last.values, sizeof(double) * static_cast<size_t>(last.ncols > 0 ? last.ncols : 0));
    width = last.ncols;
    remaining = eff.ncefm - 1;
  }
  for (int32_t m = remaining - 1; m >= 0; --m) {
    const zcef &c = member(d, eff, m);
    zkronpre(out, width, c.values, c.ncols);
    width *= c.ncols;
  }
}

void zero(double *p, int64_t n) {
  if (n > 0) std::memset(p, 0, sizeof(double) * static_cast<size_t>(n));
}

}  // namespace

extern "C" {

void zdesrow(zdesctx *ctx, const double *values, const int32_t *levels, double *row) {
  zdesinfo *d = ctx->design;
  if (values != nullptr && values != ctx->contvals && d->nvars > 0) {
    std::memcpy(ctx->contvals, values, sizeof(double) * static_cast<size_t>(d->nvars));
  }
  if (levels != nullptr && levels != ctx->levidx && d->nclass > 0) {
    std::memcpy(ctx->levidx, levels, sizeof(int32_t) * static_cast<size_t>(d->nclass));
  }
  for (int32_t i = 0; i < d->ncef; ++i) d->cefs[i].evaluated = 0;
  for (int32_t i = 0; i < d->ncef; ++i) {
    if (!d->cefs[i].evaluated) zcefval(ctx, &d->cefs[i]);
  }
  if (ctx->rowhook != nullptr) ctx->rowhook(ctx);
  zero(row, d->ncols);
  const bool fullrank = (d->flags & zdes_fullrank) != 0;
  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &eff = d->effects[e];
    // The intercept and a continuous effect are one column, the product of its values: the
    // most common effects, written here as zeffrow writes them.
    if (fullrank && eff.nclsm == 0 && eff.ncefm == 0) {
      row[eff.firstcol] = d->effobs[e].product;
      continue;
    }
    effect_columns(ctx, e, row);
  }
}

void zeffrow(zdesctx *ctx, int32_t e, double *out) {
  const zdesinfo *d = ctx->design;
  const zeffect &eff = d->effects[e];
  const double p = d->effobs[e].product;
  if (!(d->flags & zdes_fullrank)) {
    const int32_t r = d->effobs[e].combo;
    if (r >= 0 && r < eff.ncombos) out[r] = p;  // an unobserved combination stays all 0
    return;
  }
  // A member without a level has no block to write into; the effect's columns stay 0.
  for (int32_t k = 0; k < eff.nclsm; ++k) {
    const int32_t L = ctx->levidx[eff.clsm[k]];
    if (L < 0 || L >= d->classes[eff.clsm[k]].nlevels) return;
  }
  int64_t index = 0, f = 1;
  for (int32_t k = eff.nnest - 1; k >= 0; --k) {
    index += ctx->levidx[eff.nest[k]] * f;
    f *= d->classes[eff.nest[k]].nlevels;
  }
  if (eff.ncross == 0) {
    out[index] = p;
    return;
  }
  int64_t h = 1;
  for (int32_t m = 0; m < eff.ncross; ++m) {
    const int32_t levels = d->classes[eff.cross[m]].nlevels;
    h *= all_levels(d, e, m) ? levels : levels - 1;
  }
  if (h <= 0) return;
  double *base = out + index * h;
  const zclsvar &first = d->classes[eff.cross[0]];
  const int32_t L0 = ctx->levidx[eff.cross[0]];
  int32_t filled;
  if (all_levels(d, e, 0)) {
    base[L0] = p;
    filled = first.nlevels;
  } else {
    filled = first.nlevels - 1;
    zlevcode(&first, base, L0, filled, p);
  }
  for (int32_t m = 1; m < eff.ncross; ++m) {
    const zclsvar &v = d->classes[eff.cross[m]];
    const int32_t c = v.nlevels - 1;
    zlevcode(&v, ctx->levbuf, ctx->levidx[eff.cross[m]], c, 1.0);
    zkronexp(base, filled, ctx->levbuf, c);
    filled *= c;
  }
}

void zeffdes(zdesctx *ctx, int32_t e, double *row) {
  zdesinfo *d = ctx->design;
  const zeffect &eff = d->effects[e];
  for (int32_t m = 0; m < eff.ncefm; ++m) member(d, eff, m).evaluated = 0;
  for (int32_t m = 0; m < eff.ncefm; ++m) zcefval(ctx, &member(d, eff, m));
  zero(row + eff.firstcol, eff.ncols);
  effect_columns(ctx, e, row);
}

int32_t zeffrun(zdesctx *ctx, int32_t e, int32_t n, double *row) {
  zdesinfo *d = ctx->design;
  if (n == 0) {
    n = 1;
    while (e + n < d->neffects && d->effects[e + n].ncefm == d->effects[e].ncefm && d->effects[e + n].repeated) ++n;
  }
  for (int32_t i = 0; i < d->ncef; ++i) d->cefs[i].evaluated = 0;
  int64_t total = 0;
  for (int32_t k = 0; k < n; ++k) {
    const zeffect &eff = d->effects[e + k];
    for (int32_t m = 0; m < eff.ncefm; ++m) zcefval(ctx, &member(d, eff, m));
    total += eff.ncols;
  }
  zero(row + d->effects[e].firstcol, total);
  for (int32_t k = 0; k < n; ++k) {
    if (k > 0) d->effobs[e + k] = d->effobs[e];
    effect_columns(ctx, e + k, row);
  }
  return static_cast<int32_t>(total);
}

}  // extern "C"
