// Look-ups over constructed members for other procedures of the library: column-to-level
// tables, the columns an observation switches on, columns found from formatted values and
// the number of values that name one level.
#include <cstring>

#include "base/globals.h"
#include "base/text.h"
#include "design/constructed/ceflookup.h"
#include "design/constructed/cefval.h"

namespace {

bool full_rank(const zdesinfo *d) { return (d->flags & zdes_fullrank) != 0; }

int32_t *table(zpool *pool, int64_t n) {
  if (n <= 0) return nullptr;
  auto *t = static_cast<int32_t *>(pool->alloc(pool, n * 4, zpool_plain));
  if (t != nullptr) {
    // -1 marks a column that no level of the CLASS variable leads to.
    for (int64_t i = 0; i < n; ++i) t[i] = -1;
  }
  return t;
}

const zcef &member(const zeffect *e, int32_t m) {
  // The member numbers in cefm count within the set named by cefset when there is one, otherwise
  // within the effect's own design.
  const zdesinfo *owner = e->cefset != nullptr ? e->cefset : e->design;
  return owner->cefs[e->cefm[m]];
}

// Equal without leading and trailing blanks, the shorter extended with blanks.
bool same_text(const char *a, size_t alen, const char *b, size_t blen) {
  while (alen > 0 && *a == ' ') ++a, --alen;
  while (blen > 0 && *b == ' ') ++b, --blen;
  return zcmpblank(a, alen, b, blen) == 0;
}

bool same_level(const char *text, const zclsvar &c, int32_t L) {
  const char *level = c.levels[L];
  // A level may fill its whole width without a terminator, so the width bounds the search for its
  // end.
  return same_text(text, std::strlen(text), level, strnlen(level, static_cast<size_t>(c.width)));
}

const char *text_at(const char *const *texts, int32_t i) { return texts[i] != nullptr ? texts[i] : ""; }

}  // namespace

extern "C" {

int32_t zcefidx(zpool *pool, zdesinfo *d) {
  if (pool == nullptr) pool = qrn_host->hostpool;
  for (int32_t i = 0; i < d->ncef; ++i) {
    zcef &c = d->cefs[i];
    if (c.kind == zcef_multimember) {
      int32_t *t = table(pool, static_cast<int64_t>(c.ncls) * c.ncols);
      if (t == nullptr) return 1;
      for (int32_t j = 0; j < c.ncls; ++j) {
        // This inverts colmaps, one row per CLASS variable: 3 columns and a map of 1, 2 give the
        // row -1, 0, 1.
        for (int32_t L = 0; L < d->classes[c.cls[j]].nlevels; ++L) t[j * c.ncols + c.colmaps[j][L]] = L;
      }
      c.levmaps = t;
    } else if (c.kind == zcef_collection && c.ncols != c.nnum) {
      const int32_t w = c.ncols - c.nnum;
      int32_t *t = table(pool, static_cast<int64_t>(c.ncls) * w);
      if (t == nullptr) return 1;
      int32_t s = 0;
      for (int32_t j = 0; j < c.ncls; ++j) {
        const int32_t n = d->classes[c.cls[j]].nlevels - (full_rank(d) ? 1 : 0);
        // s is not reset between variables, so each row is filled only under its own columns.
        // Variables of 2 and 3 levels without full rank give the rows 0, 1, -1, -1, -1 and -1, -1,
        // 0, 1, 2.
        for (int32_t L = 0; L < n && s < w; ++L) t[j * w + s++] = L;
      }
      c.levmaps = t;
    }
  }
  return 0;
}

// Returns how many column numbers were written, or -1 when a lookup has no current level or the
// kind is not handled here. For a multimember, columns needs room for ncls numbers and seen for
// ncols bytes; the other kinds leave seen alone.
int32_t zcefact(zdesctx *ctx, zcef *c, int32_t *columns, uint8_t *seen) {
  switch (c->kind) {
    case zcef_lookup: {
      const int32_t h = static_cast<const zceflkp *>(c->lookup)->curlevel;
      if (h < 0) return -1;
      columns[0] = h;
      return 1;
    }
    case zcef_multimember: {
      std::memset(columns, 0, sizeof(int32_t) * static_cast<size_t>(c->ncls));
      std::memset(seen, 0, static_cast<size_t>(c->ncols));
      int32_t n = 0;
      for (int32_t k = 0; k < c->ncls; ++k) {
        const int32_t L = ctx->levidx[c->cls[k]];
        if (L < 0) continue;
        const int32_t p = c->colmaps[k][L];
        // Two constituents with the same level lead to the same column, which is listed only once.
        if (!seen[p]) {
          columns[n++] = p;
          seen[p] = 1;
        }
      }
      return n;
    }
    case zcef_collection: {
      int32_t n = 0, b = c->nnum;
      for (int32_t k = 0; k < c->ncls; ++k) {
        const int32_t L = ctx->levidx[c->cls[k]];
        if (L >= 0) columns[n++] = b + L;
        // The offset moves on even when the variable has no level in this observation, so the
        // variables after it keep their places. Numeric columns are skipped by the start at nnum
        // and are not listed.
        b += ctx->design->classes[c->cls[k]].nlevels;
      }
      return n;
    }
    default: return -1;
  }
}

// A component below ncefm is searched as a constructed member and gives a column; component equal
// to ncefm stands for the plain CLASS members together and gives a row of usedtab. Anything else,
// or no match, gives -1.
int32_t zeffvalfind(const zeffect *e, int32_t component, const char *const *texts, int32_t count) {
  const zdesinfo *d = e->design;
  if (component >= 0 && component < e->ncefm) {
    const zcef &c = member(e, component);
    const zdesinfo *owner = e->cefset != nullptr ? e->cefset : d;
    if (c.kind == zcef_multimember || c.kind == zcef_lookup) {
      if (count < 1 || c.levtexts == nullptr) return -1;
      const char *t = text_at(texts, 0);
      for (int32_t col = 0; col < c.ncols; ++col) {
        if (same_text(t, std::strlen(t), c.levtexts[col], static_cast<size_t>(c.levlens[col]))) return col;
      }
      return -1;
    }
    if (c.kind != zcef_collection) return -1;
    const int32_t n = count < c.ncls ? count : c.ncls;
    int32_t j = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (zlenblank(text_at(texts, i), std::strlen(text_at(texts, i))) == 0) continue;
      // For a collection exactly one text may be non-blank, since its position tells which CLASS
      // variable is meant; a second one makes the request ambiguous.
      if (j >= 0) return -1;
      j = i;
    }
    if (j < 0) return -1;
    int32_t at = c.nnum;
    for (int32_t i = 0; i < j; ++i) at += owner->classes[c.cls[i]].nlevels;
    const zclsvar &a = owner->classes[c.cls[j]];
    for (int32_t L = 0; L < a.nlevels; ++L) {
      // One numeric constituent, a first variable of 3 levels and a match on level 1 of the second
      // give 1 + 3 + 1 = 5.
      if (same_level(text_at(texts, j), a, L)) return at + L;
    }
    return -1;
  }
  if (component != e->ncefm || count < e->nclsm || e->usedtab == nullptr) return -1;
  for (int32_t row = 0; row < e->nused; ++row) {
    const int32_t *r = e->usedtab + static_cast<int64_t>(row) * e->nclsm;
    bool match = true;
    for (int32_t j = 0; j < e->nclsm && match; ++j) {
      // A negative level index in the row can match no text, and the test keeps it from being used
      // as a subscript.
      match = r[j] >= 0 && same_level(text_at(texts, j), d->classes[e->clsm[j]], r[j]);
    }
    if (match) return row;
  }
  return -1;
}

// Counts the texts that zeffvalfind works with: one per plain CLASS member, one per multimember or
// lookup, and one per CLASS variable of a collection. Two CLASS members and a collection of three
// give 5; splines and polynomials add nothing.
int32_t zeffnvals(const zeffect *e) {
  if (e->ncefm < 0) return 0;
  int32_t n = e->nclsm;
  for (int32_t m = 0; m < e->ncefm; ++m) {
    const zcef &c = member(e, m);
    if (c.kind == zcef_multimember || c.kind == zcef_lookup) n += 1;
    if (c.kind == zcef_collection) n += c.ncls;
  }
  return n;
}

}  // extern "C"
