/*
 * Builds the column names of constructed effects and stores them in the design pool as texts with
 * lengths, plus the longest length. zcefnams picks the effects and zcefname names each one once,
 * walking its constituents in order and handing each text to set_name with a running column
 * number. The part that stands for a CLASS level comes from zparname, which uses a numbered
 * pattern for some parameterizations and the level's text for the rest. Column counts must be
 * settled before naming, because they size the arrays and a second call changes nothing.
 */
#include "design/constructed/cefnames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/pools.h"
#include "base/services.h"
#include "design/constructed/cefopt.h"

namespace {

// Null means that the parameterization has no numbered names, and zparname then falls back to the
// level text.
const char *pattern(int32_t code) {
  switch (code) {
    case zpar_oeff: return "OEFF%d";
    case zpar_oref: return "OREF%d";
    case zpar_poly: return "POLY%d";
    case zpar_opoly: return "OPOLY%d";
    case zpar_oord: return "OORD%d";
    case zpar_obath: return "OBATH%d";
    default: return nullptr;
  }
}

std::string varname(const zdesinfo *d, const zcontvar &v) {
  (void)d;
  return v.desc != nullptr && v.desc->name != nullptr ? std::string(v.desc->name, static_cast<size_t>(v.desc->namelen))
                                                      : std::string();
}

std::string clsname(const zclsvar &v) {
  return v.desc != nullptr && v.desc->name != nullptr ? std::string(v.desc->name, static_cast<size_t>(v.desc->namelen))
                                                      : std::string();
}

// The buffer limits the level part to 31 characters; longer texts are cut by zparname, which
// returns the length after the cut.
std::string level_part(const zclsvar &v, int32_t level) {
  char buf[32];
  const int32_t n = zparname(&v, level, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

void set_name(zcef *cef, int32_t col, const std::string &text, zpool *pool) {
  // Columns past ncols are dropped, since the arrays have no room for them; callers may therefore
  // keep counting without a check of their own.
  if (col >= cef->ncols) return;
  auto *t = static_cast<char *>(zpoolget(pool, static_cast<int64_t>(text.size()) + 1, 0));
  std::memcpy(t, text.data(), text.size());
  cef->levtexts[col] = t;
  cef->levlens[col] = static_cast<int32_t>(text.size());
  cef->maxlevlen = std::max(cef->maxlevlen, cef->levlens[col]);
}

// Levels of a CLASS constituent that get columns: all but the last in full-rank mode.
int32_t named_levels(const zdesinfo *d, const zclsvar &v) {
  return (d->flags & zdes_fullrank) != 0 ? std::max(0, v.nlevels - 1) : v.nlevels;
}

}  // namespace

extern "C" {

int32_t zparname(const zclsvar *cls, int32_t level, char *out, int32_t size) {
  if (size <= 0) return 0;
  // Patterns count from 1 while levels count from 0, so level 0 under zpar_poly becomes POLY1. The
  // result is held to size - 1 because the formatter may report more than fitted.
  if (const char *p = pattern(cls->param)) {
    const int32_t n = qvsnprintf(out, size, p, level + 1);
    return std::min(n, size - 1);
  }
  // A level out of range, or a variable without level texts, gives an empty text and length 0, not
  // a failure.
  const char *text = cls->levels != nullptr && level >= 0 && level < cls->nlevels ? cls->levels[level] : nullptr;
  // Level texts sit at the variable's formatted width, not always terminated.
  int32_t n = text == nullptr  ? 0
              : cls->width > 0 ? static_cast<int32_t>(strnlen(text, static_cast<size_t>(cls->width)))
                               : static_cast<int32_t>(std::strlen(text));
  while (n > 0 && text[n - 1] == ' ') --n;
  n = std::min(n, size - 1);
  if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void zcefname(zdesctx *ctx, zcef *cef) {
  // A non-null levtexts is the only mark that an effect has been named.
  if (cef->levtexts != nullptr) return;
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  const int64_t n = std::max(cef->ncols, 0);
  // The arrays always exist once named, so a second call sees them even for no columns.
  cef->levtexts = static_cast<char **>(zpoolget(pool, std::max<int64_t>(n, 1) * sizeof(char *), 0));
  cef->levlens = static_cast<int32_t *>(zpoolget(pool, std::max<int64_t>(n, 1) * sizeof(int32_t), 0));
  std::memset(cef->levtexts, 0, static_cast<size_t>(std::max<int64_t>(n, 1)) * sizeof(char *));
  std::memset(cef->levlens, 0, static_cast<size_t>(std::max<int64_t>(n, 1)) * sizeof(int32_t));
  cef->maxlevlen = 0;
  int32_t col = 0;
  switch (cef->kind) {
    case zcef_collection:
      // Numeric constituents come first, one column each, then the levels of each CLASS
      // constituent, as in x, A:lo, A:hi. All share the one running column number.
      for (int32_t i = 0; i < cef->nnum; ++i) set_name(cef, col++, varname(d, d->vars[cef->num[i]]), pool);
      for (int32_t i = 0; i < cef->ncls; ++i) {
        const zclsvar &v = d->classes[cef->cls[i]];
        for (int32_t l = 0; l < named_levels(d, v); ++l)
          set_name(cef, col++, clsname(v) + ":" + level_part(v, l), pool);
      }
      break;
    case zcef_spline: {
      // Leaving here keeps null texts and zero lengths in the arrays. splcols is written by knot
      // placement, so that must have run before names are made.
      if (cef->opts == nullptr || cef->opts->splnonames != 0) break;
      const int32_t per = cef->opts->splcols;
      for (int32_t i = 0; i < cef->nnum; ++i) {
        // The variable is put in front only when there are several: x and z with 2 columns each
        // give x:1, x:2, z:1, z:2, while x alone gives 1, 2.
        const std::string head = cef->nnum > 1 ? varname(d, d->vars[cef->num[i]]) + ":" : std::string();
        for (int32_t k = 1; k <= per; ++k) set_name(cef, col++, head + std::to_string(k), pool);
      }
      break;
    }
    case zcef_lookup:
      if (cef->ncls > 0) {
        const zclsvar &v = d->classes[cef->cls[0]];
        // named_levels drops the last level under the same full-rank flag that zceflkpcells uses
        // for the column count.
        for (int32_t l = 0; l < named_levels(d, v); ++l) set_name(cef, col++, level_part(v, l), pool);
      }
      break;
    default: break;
  }
}

void zcefnams(zdesctx *ctx, int32_t count, const int32_t *list) {
  if (count < 0) return;
  zdesinfo *d = ctx->design;
  // With count 0 the list is not read and may be null; a negative count names nothing.
  if (count == 0) {
    for (int32_t i = 0; i < d->ncef; ++i) zcefname(ctx, &d->cefs[i]);
    return;
  }
  for (int32_t i = 0; i < count; ++i) zcefname(ctx, &d->cefs[list[i]]);
}

}  // extern "C"
