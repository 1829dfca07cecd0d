// The model-data preparation pass: default readers, levels and ranges, the per-observation
// arrays of the context, display widths, the design columns of every effect and the
// cross-products record. The constructed-effect pass and column names serve designs this
// procedure never makes (it always sets no names and has no EFFECT statement).
#include "design/step/desprep.h"

#include "base/messages.h"
#include "design/comb/combscan.h"
#include "design/comb/combthread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/objmsg.h"
#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "design/constructed/cefdat.h"
#include "design/constructed/cefnames.h"
#include "design/lib/levcombo.h"
#include "design/names/colname.h"
#include "design/names/colunique.h"
#include "design/readers/obshooks.h"
#include "design/readers/obsusable.h"
#include "design/readers/readers.h"
#include "design/sscp/sscp.h"
#include "host/failure.h"
#include "host/missing.h"

namespace {

// Passes the routine's address through zentry and gives the result back in the routine's own
// pointer type, so a hook of another type needs an explicit cast, as for fetch in bind_readers.
template <typename F>
F entry_of(F routine) {
  return reinterpret_cast<F>(zentry(reinterpret_cast<void *>(routine)));
}

// A count of zero or less gives null without a failure, so a design with no CLASS or numeric
// variables simply has null arrays. The block is requested as zpool_plain, not zeroed, so it must
// be filled before it is read.
void *array(zpool *pool, int64_t count, int64_t size) {
  if (count <= 0) return nullptr;
  void *b = pool->alloc(pool, count * size, zpool_plain);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// Constituents of a multimember effect must agree on whether a missing value is a level.
void check_multimember(const zdesinfo *d) {
  // The count must be 0 or ncls: with three constituents of which one takes missing as a level,
  // with is 1 and the step fails.
  for (int32_t k = 0; k < d->ncef; ++k) {
    const zcef &m = d->cefs[k];
    if (m.kind != zcef_multimember || m.ncls == 0) continue;
    int32_t with = 0;
    for (int32_t j = 0; j < m.ncls; ++j) with += d->classes[m.cls[j]].missing != 0 ? 1 : 0;
    if (with == 0 || with == m.ncls) continue;
    qvmsg(qvcat_effects, msg_effect_missing_levels_disagree, m.namelen, m.name);
    qvfail(qvrc_usrerr, 0);
  }
}

// Only null hooks are filled, so readers set by the caller stay. The zdes_reqread flag picks
// rewind and next, which have to come from the same family.
void bind_readers(zdesctx *ctx) {
  const bool req = (ctx->design->flags & zdes_reqread) != 0;
  if (ctx->rewind == nullptr) ctx->rewind = entry_of(req ? &zhkread : &zhkchk);
  if (ctx->next == nullptr) ctx->next = entry_of(req ? &zobsnxb : &zobsnxt);
  if (ctx->fetch == nullptr) ctx->fetch = reinterpret_cast<zfetchfn>(zentry(reinterpret_cast<void *>(&zobsget)));
}

// Variable numbers of the context's own entries are looked up again in the data set.
void renew_varnum(void *ds, zcontvar *v) {
  if (v == nullptr || v->desc == nullptr || v->desc->varnum < 0) return;
  qvvarfind(ds, v->desc->name, v->desc->namelen, &v->desc->varnum, 0);
}

void renew_varnums(zdesctx *ctx) {
  void *ds = ctx->src->dataset;
  if (ds == nullptr) return;
  for (int32_t i = 0; i < ctx->nresp; ++i) renew_varnum(ds, &ctx->respvars[i]);
  for (int32_t i = 0; i < ctx->nwgt; ++i) renew_varnum(ds, &ctx->wgtvars[i]);
  renew_varnum(ds, ctx->freqvar);
  renew_varnum(ds, ctx->auxvar1);
  renew_varnum(ds, ctx->auxvar2);
}

// With zdes_clsmiss set everything passes. A filter on the context switches off only the check for
// CLASS variables without levels; the centres are still tested.
bool usable(const zdesctx *ctx) {
  const zdesinfo *d = ctx->design;
  if ((d->flags2 & zdes_clsmiss) != 0) return true;
  for (int32_t i = 0; i < d->nclass && ctx->filter == nullptr; ++i) {
    if (d->classes[i].nlevels == 0) return false;
  }
  for (int32_t i = 0; i < d->nvars; ++i) {
    // zdesprep_levels stores a standard missing value as the centre of a variable with no value
    // seen, and this bit test catches it.
    if ((std::bit_cast<uint64_t>(d->vars[i].centre) & qvmiss_exponent_bits) == qvmiss_exponent_bits) return false;
  }
  return true;
}

// Runs after levelization because the sizes depend on it: levbuf must hold the coding row that
// zeffrow builds for one crossed variable, which is at most maxlevels - 1 long.
void context_arrays(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  ctx->contvals = static_cast<double *>(array(pool, d->nvars, 8));
  ctx->levidx = static_cast<int32_t *>(array(pool, d->nclass, 4));
  ctx->fmtvals = static_cast<char **>(array(pool, d->nclass, 8));
  ctx->resplevidx = static_cast<int32_t **>(array(pool, ctx->nresp, 8));
  if (ctx->resplevidx != nullptr) zvarlnk(ctx);
  ctx->maxlevels = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    ctx->fmtvals[i] = static_cast<char *>(array(pool, d->classes[i].width, 1));
    if (d->classes[i].nlevels > ctx->maxlevels) ctx->maxlevels = d->classes[i].nlevels;
  }
  ctx->levbuf = static_cast<double *>(array(pool, ctx->maxlevels, 8));
}

void display_widths(zdesinfo *d) {
  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    c.dispwidth = c.rawwidth = 0;
    // One less than the number of digits in nlevels: 9 gives log10(9.5), cut to 0, and 10 gives
    // log10(10.5), cut to 1. The added 0.5 also keeps zero levels away from log10(0).
    const int32_t digits = static_cast<int32_t>(std::log10(c.nlevels + 0.5));
    switch (c.param) {
      case zpar_oeff:
      case zpar_oref:
      case zpar_poly:
      case zpar_oord: c.dispwidth = digits + 5; continue;
      case zpar_opoly:
      case zpar_obath: c.dispwidth = digits + 6; continue;
      default: break;
    }
    // Only character variables are measured; a numeric one with any other coding leaves both
    // widths at 0.
    if (c.desc == nullptr || c.desc->type == qvvar_num) continue;
    const auto *values = static_cast<const char *>(c.values);
    for (int32_t k = 0; k < c.nlevels; ++k) {
      const int32_t len = static_cast<int32_t>(zlenblank(c.levels[k], static_cast<uint64_t>(c.width)));
      if (len > c.dispwidth) c.dispwidth = len;
      int32_t raw;
      // Each entry of values takes 16 bytes, with a 4-byte length at offset 8; the copy avoids
      // reading it through a misaligned pointer.
      std::memcpy(&raw, values + 16 * k + 8, 4);
      if (raw > c.rawwidth) c.rawwidth = raw;
    }
  }
}

// Design columns: each effect's first column and count, in effect order.
void count_columns(zdesinfo *d) {
  const bool fullrank = (d->flags & zdes_fullrank) != 0;
  d->ncols = 0;
  for (int32_t e = 0; e < d->neffects; ++e) {
    zeffect &f = d->effects[e];
    f.firstcol = d->ncols;
    int32_t combos = 1;
    if (!fullrank) {
      // Without full rank there is one column per combination in use, so the scan must have set
      // nused before this runs.
      combos = f.nused;
    } else {
      for (int32_t k = 0; k < f.ncross; ++k) {
        const int32_t n = d->classes[f.cross[k]].nlevels;
        // A crossed variable gives n - 1 columns, or n if it leads the first effect of a model
        // without intercept. Variables with 3 and 4 levels crossed within a 2-level nesting
        // variable give 2 * 3 * 2 = 12. A one-level variable can bring the product to 0. zeffrow
        // computes its block size by the same rule, so the two must change together.
        combos *= e == 0 && k == 0 && (d->flags & zdes_noint) != 0 ? n : n - 1;
      }
      for (int32_t k = 0; k < f.nnest; ++k) combos *= d->classes[f.nest[k]].nlevels;
    }
    f.ncombos = combos;
    int32_t cols = combos;
    // Constructed members multiply the count: 12 combinations with a 5-column member make 60
    // columns.
    for (int32_t k = 0; k < f.ncefm; ++k) cols *= d->cefs[f.cefm[k]].ncols;
    f.ncols = cols;
    d->ncols += cols;
  }
}

}  // namespace

// The order matters: readers are bound before any pass over the data, levels come before the
// arrays sized from them, and columns are counted after the combination scan. Each failure returns
// early and leaves the later fields unset.
extern "C" int32_t zdesprep(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  d->haslookup = 0;
  check_multimember(d);
  for (int32_t i = 0; i < d->nclass; ++i) {
    if (d->classes[i].missing != 0) d->classes[i].cefonly = 0;
  }
  for (zcefstats *s : {d->polystd1, d->polystd2}) {
    if (s == nullptr || d->nvars <= 0) continue;
    if (s->sum1 != nullptr) std::memset(s->sum1, 0, 8 * static_cast<size_t>(d->nvars));
    if (s->sum2 != nullptr) std::memset(s->sum2, 0, 8 * static_cast<size_t>(d->nvars));
  }
  if (ctx->freqvar != nullptr && d->freqvar == nullptr) d->freqvar = ctx->freqvar;
  if (ctx->wgtvars == nullptr) ctx->nwgt = 0;
  // A weight array given without a count is taken as one variable.
  if (ctx->wgtvars != nullptr && ctx->nwgt == 0) ctx->nwgt = 1;
  bind_readers(ctx);
  renew_varnums(ctx);

  // Levelization handles all variables in one pass, so the first CLASS entry and the first numeric
  // entry stand for the rest when deciding whether it is still needed.
  const bool unlevelled = d->nclass > 0 && d->classes[0].nlevels == 0;
  const bool unmeasured = d->nvars > 0 && d->vars[0].range == 0;
  if ((unlevelled || unmeasured) && zdesprep_levels(ctx) != 0) return 2;
  for (int32_t e = 0; e < d->neffects; ++e) {
    if (d->effects[e].nclsm > 0) d->effects[e].clswork = nullptr;
  }
  if (!usable(ctx)) {
    zcombend(ctx);  // the value trees kept for the scan
    return 1;
  }
  context_arrays(ctx);

  if ((d->flags & zdes_fullrank) == 0) {
    // An effect without CLASS members always has its single column; the others start from 0 before
    // the scan.
    for (int32_t e = 0; e < d->neffects; ++e) d->effects[e].nused = d->effects[e].nclsm == 0 ? 1 : 0;
    zcombscan(ctx);
  }
  display_widths(d);
  if (zcefdat(ctx) != 0) return 6;
  count_columns(d);
  // Column names come from the naming routines; what they gave is made unique here.
  const bool names = (d->flags & zdes_nonames) == 0;
  if (names) {
    zcefnams(ctx, 0, nullptr);
    zlevcombs(ctx, 0, nullptr);
    zcolname(ctx, 0, nullptr);
  }
  if (names && (d->nclass > 0 || d->ncef > 0) && !d->nounique) zcoluniq(d, ctx->src->pool);

  zfitrec &fit = ctx->fitrec;
  // Hooks the caller has already set are kept. The record is completed before zsscpinit receives
  // it.
  if (fit.yhook == nullptr) fit.yhook = entry_of(&zobsclsy);
  if (fit.whook == nullptr) fit.whook = entry_of(&zobsclsw);
  fit.ny = ctx->nresp;
  fit.respvals = static_cast<double *>(array(ctx->src->pool, ctx->nresp, 8));
  fit.cache = nullptr;
  zsscpinit(&fit);
  return 0;
}
