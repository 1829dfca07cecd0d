/*
 * Builds and searches the tables that number the level combinations of an effect. zlevcomb derives
 * each CLASS row from its row number by mixed-radix division, and build_combined crosses the CLASS
 * table with the columns of the constructed members, so in a full-rank design zlevcomb has to come
 * first. zlevstride runs both for one effect, zlevcombs for several with one shared scratch array.
 * zcombrow looks a combination up in the observed table, and zcombexp turns a combined row back
 * into level indexes. The building functions return 0 whether or not a table was made, so callers
 * learn the outcome from the table pointers.
 */
#include "design/lib/levcombo.h"

#include <climits>
#include <cstring>

#include "base/pools.h"

namespace {

// A table of this many int32 entries or more is not built: its byte count would not fit.
constexpr int64_t max_entries = INT32_MAX / 4;

const zcef *member_cef(const zeffect *e, int32_t m) {
  const zdesinfo *owner = e->cefset != nullptr ? e->cefset : e->design;
  return &owner->cefs[e->cefm[m]];
}

// Codes whose crossed entries are level indexes that skip the reference level; the others
// number the member's coding columns.
bool skips_reference(int32_t param) { return param == zpar_eff || param == zpar_ref || param == zpar_ord; }

// The first crossed member of the first effect of a model without intercept counts every
// level, as the design columns do.
bool all_levels(const zdesinfo *d, const zeffect *e, int32_t k) {
  // The effect is recognized by its address, so e must point into d->effects; a copy of the first
  // effect would get the smaller radix.
  return (d->flags & zdes_noint) != 0 && k == 0 && d->neffects > 0 && e == &d->effects[0];
}

// A variable with 3 levels has radix 2, or 3 when all_levels holds.
int32_t cross_radix(const zdesinfo *d, const zeffect *e, int32_t k) {
  const int32_t n = d->classes[e->cross[k]].nlevels;
  return all_levels(d, e, k) ? n : n - 1;
}

// Rows of the CLASS table in use: the observed table, or the all-combination table.
int64_t class_rows(const zdesinfo *d, const zeffect *e) {
  return (d->flags & zdes_fullrank) ? zlevcombrows(d, e) : e->nused;
}

const int32_t *class_table(const zdesinfo *d, const zeffect *e) {
  return (d->flags & zdes_fullrank) ? e->fulltab : e->usedtab;
}

// Compares the combination with one table row, nesting entries first: <0 the row is smaller.
int32_t compare_row(const zeffect *e, const int32_t *row, const int32_t *levels) {
  // levels is indexed by CLASS variable number, a row by position in the effect, where the nesting
  // entries are stored after the ncross crossed ones.
  for (int32_t k = 0; k < e->nnest; ++k) {
    const int32_t want = levels[e->nest[k]], have = row[e->ncross + k];
    if (have != want) return have < want ? -1 : 1;
  }
  for (int32_t k = 0; k < e->ncross; ++k) {
    const int32_t want = levels[e->cross[k]], have = row[k];
    if (have != want) return have < want ? -1 : 1;
  }
  return 0;
}

// The combined table of one effect; strides holds one int32 per constructed member.
void build_combined(const zdesinfo *d, zeffect *e, int32_t *strides, zpool *pool) {
  const int32_t *cls = class_table(d, e);
  // Without constructed members curtab is the CLASS table itself and not a copy, so both pointers
  // share one block.
  if (d->ncef == 0 || e->ncefm == 0) {
    e->curtab = const_cast<int32_t *>(cls);
    e->tabwidth = e->nclsm;
    return;
  }
  const int64_t nclass = e->nclsm > 0 ? class_rows(d, e) : 1;
  int64_t total = nclass;
  // Strides grow from the last member to the first, on top of the CLASS rows. With 4 CLASS rows
  // and members of 3 and 2 columns the strides are 8 and 4 and total is 24; row 13 then holds
  // columns 1 and 1 and CLASS row 1.
  for (int32_t m = e->ncefm - 1; m >= 0; --m) {
    strides[m] = static_cast<int32_t>(total);
    total *= member_cef(e, m)->ncols;
    // Tested after each member, so the product stops growing once the table is too large; curtab
    // and tabwidth then keep their earlier values.
    if (total * (e->ncefm + e->nclsm) >= max_entries) return;
  }
  const int32_t width = e->ncefm + e->nclsm;
  e->tabwidth = width;
  if (total == 0 || (e->nclsm > 0 && cls == nullptr)) return;
  auto *tab = static_cast<int32_t *>(zpoolget(pool, total * width * 4, 0));
  if (tab == nullptr) return;
  for (int64_t r = 0; r < total; ++r) {
    int32_t *row = tab + r * width;
    for (int32_t m = 0; m < e->ncefm; ++m) {
      row[m] = static_cast<int32_t>((r / strides[m]) % member_cef(e, m)->ncols);
    }
    if (e->nclsm > 0) std::memcpy(row + e->ncefm, cls + (r % nclass) * e->nclsm, 4 * static_cast<size_t>(e->nclsm));
  }
  e->curtab = tab;
}

int32_t most_members(const zdesinfo *d) {
  int32_t most = 1;
  for (int32_t i = 0; i < d->neffects; ++i) most = d->effects[i].ncefm > most ? d->effects[i].ncefm : most;
  return most;
}

}  // namespace

extern "C" {

// Crossed members of 3 and 4 levels nested in a variable of 2 levels give 2 x 3 x 2 = 12 rows. A
// variable without levels can make the product negative, which counts as no rows.
int64_t zlevcombrows(const zdesinfo *d, const zeffect *e) {
  int64_t rows = 1;
  for (int32_t k = 0; k < e->ncross; ++k) rows *= cross_radix(d, e, k);
  for (int32_t k = 0; k < e->nnest; ++k) rows *= d->classes[e->nest[k]].nlevels;
  return rows < 0 ? 0 : rows;
}

int32_t zlevcomb(zdesinfo *d, zpool *pool, zeffect *e, int32_t *) {
  const int64_t rows = zlevcombrows(d, e);
  const int64_t entries = rows * e->nclsm;
  // Leaving on 0 entries also keeps a zero radix out of the divisions below.
  if (entries == 0 || entries >= max_entries) return 0;
  auto *tab = static_cast<int32_t *>(zpoolget(pool, entries * 4, zpool_zero));
  if (tab == nullptr) return 0;
  int64_t crossrows = 1;
  for (int32_t k = 0; k < e->ncross; ++k) crossrows *= cross_radix(d, e, k);
  for (int64_t r = 0; r < rows; ++r) {
    int32_t *row = tab + r * e->nclsm;
    // The quotient numbers the nesting combination and the remainder the crossed one inside it;
    // each is then split into digits from the last member back.
    int64_t i = r / crossrows, j = r % crossrows;
    for (int32_t k = e->nnest - 1; k >= 0; --k) {
      const int32_t n = d->classes[e->nest[k]].nlevels;
      row[e->ncross + k] = static_cast<int32_t>(i % n);
      i /= n;
    }
    for (int32_t k = e->ncross - 1; k >= 0; --k) {
      const zclsvar &v = d->classes[e->cross[k]];
      const int32_t radix = cross_radix(d, e, k);
      int32_t digit = static_cast<int32_t>(j % radix);
      j /= radix;
      // Digits from the reference level on move up by one: with 3 levels and reference 1, digits 0
      // and 1 become levels 0 and 2.
      if (skips_reference(v.param) && !all_levels(d, e, k) && digit >= v.ref) ++digit;
      row[k] = digit;
    }
  }
  e->fulltab = tab;
  return 0;
}

int32_t zlevstride(zdesctx *ctx, zeffect *e, int32_t *work, zpool *pool) {
  zdesinfo *d = ctx->design;
  if ((d->flags & zdes_fullrank) && e->nclsm > 0 && e->fulltab == nullptr) zlevcomb(d, pool, e, nullptr);
  int32_t *strides = work;
  if (strides == nullptr && e->ncefm > 0) {
    strides = static_cast<int32_t *>(zpoolget(pool, 4 * int64_t{e->ncefm}, zpool_zero));
    if (strides == nullptr) return 0;
  }
  build_combined(d, e, strides, pool);
  // Only an array taken from the pool here is given back; the caller keeps its own work array.
  if (strides != work) pool->free(pool, strides, -1, 4);
  return 0;
}

int32_t zlevcombs(zdesctx *ctx, int32_t count, const int32_t *list) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  const int32_t n = count > 0 ? count : d->neffects;
  // Sized for the effect with the most constructed members, so one array serves whichever effects
  // are listed; each build overwrites it.
  auto *strides = static_cast<int32_t *>(zpoolget(pool, 4 * int64_t{most_members(d)}, zpool_zero));
  if (strides == nullptr) return 0;
  for (int32_t i = 0; i < n; ++i) {
    zeffect *e = &d->effects[count > 0 ? list[i] : i];
    if ((d->flags & zdes_fullrank) && e->nclsm > 0) zlevcomb(d, pool, e, nullptr);
    build_combined(d, e, strides, pool);
  }
  pool->free(pool, strides, -1, 4);
  return 0;
}

// The search needs usedtab in ascending order as compare_row sees it, nesting entries before
// crossed ones, although the crossed ones are stored first.
int32_t zcombrow(const zeffect *e, const int32_t *levels) {
  if (e->nclsm == 0) return 0;
  if (e->usedtab == nullptr || e->nused <= 0) return -1;
  const int32_t H = e->nused, w = e->nclsm;
  int32_t lo = 0, hi = H - 1;
  // The last and the first row first: scans often meet the ends of the table.
  if (compare_row(e, e->usedtab + int64_t{hi} * w, levels) == 0) return hi;
  if (compare_row(e, e->usedtab, levels) == 0) return 0;
  // Both ends are already ruled out, so the loop stops when lo and hi are neighbours. With 5 rows
  // the probes are 4, 0, 2 and then 1 or 3.
  while (lo < hi - 1) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = compare_row(e, e->usedtab + int64_t{mid} * w, levels);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid;
    else
      hi = mid;
  }
  return H;
}

// row must lie inside curtab, as it is not checked. A member without levmaps writes nothing, so
// the CLASS part starts right after whatever the other members wrote.
int32_t zcombexp(const zeffect *e, int32_t row, int32_t *out) {
  if (e->curtab == nullptr) return 0;
  const int32_t *r = e->curtab + int64_t{row} * e->tabwidth;
  int32_t n = 0;
  for (int32_t m = 0; m < e->ncefm; ++m) {
    const zcef *c = member_cef(e, m);
    const auto *map = static_cast<const int32_t *>(c->levmaps);
    const int32_t v = r[m];
    if (map == nullptr) continue;
    if (c->kind == zcef_multimember) {
      for (int32_t j = 0; j < c->ncls; ++j) out[n++] = map[v + int64_t{j} * c->ncols];
    } else if (c->kind == zcef_collection) {
      // One row per CLASS constituent over the member's CLASS columns, after its numeric ones.
      const int32_t clscols = c->ncols - c->nnum;
      // A numeric column has no level and gives -1. With 2 numeric columns out of 5, column 3 of
      // the second constituent reads map[1 * 3 + 1].
      for (int32_t j = 0; j < c->ncls; ++j) out[n++] = v < c->nnum ? -1 : map[int64_t{j} * clscols + (v - c->nnum)];
    }
  }
  std::memcpy(out + n, r + e->ncefm, 4 * static_cast<size_t>(e->nclsm));
  return e->nclsm;
}

int32_t zcmpikey(const void *a, const void *b, int32_t len, int32_t off) {
  const int32_t n = len / 4;
  const auto *x = static_cast<const uint8_t *>(a) + off;
  const auto *y = static_cast<const uint8_t *>(b) + off;
  for (int32_t i = 0; i < n; ++i) {
    int32_t p, q;
    // Copied out because a key at an arbitrary byte offset need not be aligned for int32 access.
    // Bytes after the last whole integer are ignored: a len of 10 compares two integers.
    std::memcpy(&p, x + 4 * i, 4);
    std::memcpy(&q, y + 4 * i, 4);
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
