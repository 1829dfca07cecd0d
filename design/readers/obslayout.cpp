// The observation layouts of a design context: one record of 8-byte slots and text fields
// per form, filled from the current observation by one record-map transfer.
#include "design/readers/obslayout.h"

#include "base/globals.h"
#include "base/invariant.h"
#include "base/services.h"
#include "host/failure.h"

namespace {

// Lays out one observation as a flat record and builds the map that fills it. walk fixes the field
// order; build runs it twice, first adding up the widths, then giving each field its offset, so
// both passes must see the same context. zobslay keeps a separate record and map per form in the
// context's source and skips a form whose map already exists.
int32_t count_if_set(const zcontvar *v) { return v != nullptr ? 1 : 0; }

bool has_desc(const zclsvar &c) { return c.desc != nullptr; }

// Walks the fields of one form in order, calling field(entry kind, descriptor, width).
template <typename F>
void walk(const zdesctx *ctx, bool formatted, F field) {
  const zdesinfo *d = ctx->design;
  // The last argument is the CLASS entry's index, or -1 for a field without one; the order of
  // these calls decides every offset in the record.
  for (int32_t i = 0; i < d->nvars; ++i) field(zobs_num, d->vars[i].desc, 8, -1);
  if (ctx->auxvar2 != nullptr) field(zobs_num, ctx->auxvar2->desc, 8, -1);
  for (int32_t i = 0; i < ctx->nresp; ++i) field(zobs_resp, ctx->respvars[i].desc, 8, -1);
  if (ctx->auxvar1 != nullptr) field(zobs_num, ctx->auxvar1->desc, 8, -1);
  if (ctx->auxvar3 != nullptr) field(zobs_num, ctx->auxvar3->desc, 8, -1);
  if (formatted) {
    for (int32_t i = 0; i < d->nclass; ++i) {
      if (has_desc(d->classes[i])) field(zobs_fmt, d->classes[i].desc, d->classes[i].width, i);
    }
  }
  if (ctx->wgtvars == nullptr) {
    // A null descriptor takes its 8 bytes but gets no map entry, so a weight slot exists even
    // without weight variables.
    field(zobs_num, nullptr, 8, -1);
  } else {
    for (int32_t i = 0; i < ctx->nwgt; ++i) field(zobs_num, ctx->wgtvars[i].desc, 8, -1);
  }
  field(zobs_num, ctx->freqvar != nullptr ? ctx->freqvar->desc : nullptr, 8, -1);
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc == nullptr) continue;
    field(desc->type == qvvar_num ? zobs_clsnum : zobs_clschar, desc, desc->type == qvvar_num ? 8 : desc->length, i);
  }
}

void build(zdesctx *ctx, bool formatted) {
  zdssrc *src = ctx->src;
  zdesinfo *d = ctx->design;
  int32_t size = 0;
  walk(ctx, formatted, [&](int, const qvvardesc *, int32_t width, int32_t) { size += width; });

  uint8_t *&rec = formatted ? src->fmtrec : src->rawrec;
  zpool *pool = qrn_host->hostpool;
  if (rec != nullptr) pool->free(pool, rec, -1, 4);
  rec = nullptr;
  if (size > 0) {
    rec = static_cast<uint8_t *>(pool->alloc(pool, size, zpool_zeroed));
    if (rec == nullptr) qvfail(qvrc_nomem, 0);
  }

  void *&map = formatted ? src->fmtmap : src->rawmap;
  // The final 2 leaves room for auxvar3 and the frequency. With 1 response, 2 continuous variables
  // and 1 CLASS variable alone, the formatted form asks for 1 + 0 + 2 + 2 + 2 = 7 entries and maps
  // at most 5.
  const int32_t capacity = ctx->nresp + ctx->nwgt + d->nvars + d->nclass * (formatted ? 2 : 1) +
                           count_if_set(ctx->auxvar2) + count_if_set(ctx->auxvar1) + 2;
  qvmapnew(src->dataset, capacity, &map);
  int32_t offset = 0;
  walk(ctx, formatted, [&](int kind, const qvvardesc *desc, int32_t width, int32_t cls) {
    const int32_t at = offset;
    offset += width;
    if (desc == nullptr) return;
    switch (kind) {
      case zobs_resp:
        // A character response keeps its slot unmapped, so later offsets do not depend on its
        // type.
        if (desc->type == qvvar_num) qvmapvar(map, desc->varnum, at, nullptr, 8, qvmap_raw, 0, 0);
        break;
      case zobs_fmt:
        zclswarn(&d->classes[cls]);
        qvfmtsync(src->dataset, 70, &desc->varnum, 1);
        qvmapvar(map, desc->varnum, at, nullptr, width, qvmap_formatted, 0, 0);
        break;
      case zobs_clsnum:
        qvmapvar(map, desc->varnum, at, nullptr, 8, qvmap_raw, 0, 0);
        // The formatted form has already called zclswarn for this entry under zobs_fmt.
        if (!formatted) zclswarn(&d->classes[cls]);
        break;
      default:  // continuous, auxiliary, weight, frequency, character CLASS value
        qvmapvar(map, desc->varnum, at, nullptr, width, qvmap_raw, 0, 0);
    }
  });
  QRN_INVARIANT(offset == size);  // the map's fields end where the record does
  qvmapdone(map);
}

}  // namespace

extern "C" void zobslay(zdesctx *ctx, uint8_t formatted) {
  if (formatted && ctx->src->fmtmap == nullptr) build(ctx, true);
  if (ctx->src->rawmap == nullptr) build(ctx, false);
}
