// The letter-coded fetch of the default readers: one record-map transfer of the current
// observation into its layout, then slices of the layout handed out by letter.
#include <cstdarg>
#include <cstring>

#include "base/services.h"
#include "design/readers/obslayout.h"
#include "host/missing.h"

namespace {

// A pointer left null means that its letter was not asked for; the slice is then passed over.
struct Outputs {
  double *z = nullptr, *y = nullptr, *w = nullptr, *f = nullptr, *u = nullptr;
  char **c = nullptr;
  zlevraw *b = nullptr;
};

// Copied bytewise, as class texts of arbitrary width can leave a slot unaligned.
double slot(const uint8_t *at) {
  double v;
  std::memcpy(&v, at, 8);
  return v;
}

bool exponent_all_ones(double v) { return (std::bit_cast<uint64_t>(v) & qvmiss_exponent_bits) == qvmiss_exponent_bits; }

// The mean of the weight slots; a NaN or infinite value, or sum, makes it missing for good.
double mean_weight(const uint8_t *at, int32_t n) {
  double w = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = slot(at + 8 * i);
    // Testing w as well keeps a missing sum missing through the later slots. Weights 1, 2 and 6
    // give 9 / 3 = 3.
    w = exponent_all_ones(w) || exponent_all_ones(v) ? standard_missing() : w + v;
  }
  return exponent_all_ones(w) ? w : w / n;
}

}  // namespace

// The pointer arguments must follow in the order of the letters, while the record is walked in its
// own fixed order, whatever the letters say. Returns 1 on each path.
extern "C" int32_t zobsget(zdesctx *ctx, const char *letters, ...) {
  Outputs out;
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; p != nullptr && *p != '\0'; ++p) {
    switch (*p) {
      case 'z': out.z = va_arg(ap, double *); break;
      case 'y': out.y = va_arg(ap, double *); break;
      case 'w': out.w = va_arg(ap, double *); break;
      case 'f': out.f = va_arg(ap, double *); break;
      case 'u': out.u = va_arg(ap, double *); break;
      case 'c': out.c = va_arg(ap, char **); break;
      case 'b': out.b = va_arg(ap, zlevraw *); break;
      // An unknown letter takes no argument, so none may be passed for it.
      default: break;
    }
  }
  va_end(ap);

  const bool formatted = ctx->fmtlayout != 0 || std::strchr(letters, 'c') != nullptr;
  if (ctx->wgtvars == nullptr) ctx->nwgt = 0;
  // nwgt is settled before zobslay runs, and it also sets the number of weight slots walked below.
  if (ctx->wgtvars != nullptr && ctx->nwgt == 0) ctx->nwgt = 1;
  zdssrc *src = ctx->src;
  if ((formatted && src->fmtmap == nullptr) || src->rawmap == nullptr) zobslay(ctx, formatted ? 1 : 0);
  uint8_t *rec = formatted ? src->fmtrec : src->rawrec;
  qvmapget(formatted ? src->fmtmap : src->rawmap, rec);

  const zdesinfo *d = ctx->design;
  const uint8_t *at = rec;
  // The position moves on even without an output, so that the next slice is found.
  auto take = [&at](double *to, int32_t n) {
    if (to != nullptr && n > 0) std::memcpy(to, at, 8 * static_cast<size_t>(n));
    at += 8 * n;
  };
  auto aux = [&at](zcontvar *v) {
    if (v == nullptr) return;
    v->centre = slot(at);
    at += 8;
  };
  // From here the order of steps is the record's layout and must match it slot for slot.
  take(out.z, d->nvars);
  aux(ctx->auxvar2);
  take(out.y, ctx->nresp);
  aux(ctx->auxvar1);
  aux(ctx->auxvar3);
  if (formatted) {
    for (int32_t i = 0; i < d->nclass; ++i) {
      const zclsvar &c = d->classes[i];
      if (c.desc == nullptr) continue;
      if (out.c != nullptr) std::memcpy(out.c[i], at, static_cast<size_t>(c.width));
      at += c.width;
    }
  }
  // Without weight variables the record still has one slot here, and the target of w stays
  // unchanged.
  if (ctx->nwgt == 0) {
    at += 8;
  } else {
    if (out.w != nullptr) *out.w = mean_weight(at, ctx->nwgt);
    at += 8 * ctx->nwgt;
  }
  if (out.f != nullptr && ctx->freqvar != nullptr) *out.f = slot(at);
  at += 8;
  if (out.u == nullptr && out.b == nullptr) return 1;
  // u counts the numeric variables only and b the others: numeric, character, numeric fill u[0],
  // b[0], u[1].
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc == nullptr) continue;
    if (desc->type == qvvar_num) {
      if (out.u != nullptr) out.u[inum] = slot(at);
      ++inum;
      at += 8;
    } else {
      if (out.b != nullptr) std::memcpy(out.b[ichar].buf, at, static_cast<size_t>(desc->length));
      ++ichar;
      at += desc->length;
    }
  }
  return 1;
}
