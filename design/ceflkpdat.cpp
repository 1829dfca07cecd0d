// Lookup tables of lookup constructed effects: one pass numbers the key combinations of every
// table, in ascending key order; then, per lookup effect, a pass fills each cell with the level
// of the value variable that the one observation of that cell had.
#include <cstring>
#include <vector>

#include "design/cefdat.h"
#include "design/ceflookup.h"
#include "design/levcombo.h"
#include "design/obslev.h"
#include "frame/services.h"
#include "host/failure.h"
#include "host/missing.h"
#include "numeric/pools.h"
#include "numeric/tree.h"

namespace {

// Builds the cell tables of lookup effects in two passes over the data, zceflkpkeys coming before
// zceflkpcells. The key pass keeps each distinct key combination as a tree node and then numbers
// the nodes, leaving nrows, tree and a probe behind in the effect's zceflkp. The cell pass sizes
// the entries from these, and finds an observation's row by refilling the probe and searching the
// tree. An observation goes to the override table if there is one, else to the main or alternate
// table by the selector's value. Cells hold level plus one, so 0 means empty.
zlkpprobe *probe(zpool *pool, int32_t nkeys) {
  auto *p = static_cast<zlkpprobe *>(zpoolget(pool, 4 * int64_t{nkeys} + 36, 0x2002));
  if (p == nullptr) qvfail(qvrc_nomem, 0);
  std::memset(p, 0, 4 * static_cast<size_t>(nkeys) + 36);
  return p;
}

void clear(zlkpmap *m) {
  if (m == nullptr) return;
  m->nrows = 0;
  m->entries = nullptr;
  m->tree = nullptr;
}

// Key levels of the observation into a probe; false when some key has no level.
bool fill_keys(const zdesctx *ctx, const zceflkp &r, zlkpprobe *p) {
  int32_t *key = zlkpkeys(p);
  for (int32_t k = 0; k < r.nkeys; ++k) {
    key[k] = ctx->levidx[r.keys[k]];
    // Keys before this one are already overwritten, so after false the probe holds a mixed key and
    // must not be searched or inserted.
    if (key[k] < 0) return false;
  }
  return true;
}

// The table an observation belongs to: the referenced one, else by the selector; null skips.
zlkpmap *table_of(const zdesctx *ctx, zceflkp &r) {
  if (r.override != nullptr) return r.override;
  if (r.alt == nullptr) return &r.main;
  const double s = ctx->contvals[r.selector];
  if (is_missing(s)) return nullptr;
  return s == 0 ? r.alt : &r.main;
}

const char *stmt_name(const zcef &c, int32_t *len) {
  *len = c.stmtname != nullptr ? c.stmtnamelen : c.namelen;
  return c.stmtname != nullptr ? c.stmtname : c.name;
}

const qvvardesc *selector_desc(const zdesinfo *d, const zceflkp &r) { return d->vars[r.selector].desc; }

}  // namespace

extern "C" {

void zceflkpkeys(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  const int32_t n = d->nlookup;
  std::vector<ztrenode *> roots(2 * static_cast<size_t>(n), nullptr);
  std::vector<zlkpprobe *> spares(2 * static_cast<size_t>(n), nullptr);
  for (int32_t k = 0; k < n; ++k) {
    auto &r = *static_cast<zceflkp *>(d->lookups[k]);
    r.probe = probe(ctx->src->pool, r.nkeys);
    if (r.override != nullptr) {
      clear(r.override);
    } else {
      clear(&r.main);
      clear(r.alt);
    }
    if (r.alt != nullptr) {
      // The fetch then delivers the selector's own value.
      d->vars[r.selector].centre = 0;
      d->vars[r.selector].halfrange = 1;
    }
  }
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    zobslev(ctx, nullptr, nullptr, nullptr);
    for (int32_t k = 0; k < n; ++k) {
      auto &r = *static_cast<zceflkp *>(d->lookups[k]);
      zlkpmap *t = table_of(ctx, r);
      if (t == nullptr) continue;
      const size_t family = 2 * static_cast<size_t>(k) + (t == r.alt ? 1 : 0);
      // One spare per table is refilled until the tree takes it, so repeated key combinations need
      // no new memory.
      zlkpprobe *&spare = spares[family];
      if (spare == nullptr) {
        spare = probe(ctx->src->pool, r.nkeys);
        spare->count = 1;
      }
      if (!fill_keys(ctx, r, spare)) continue;
      spare->row = t->nrows;
      // The spare comes back only if its keys were new; the tree then owns it. Keys (2,1), (1,3),
      // (2,1) give nrows 2, and the third observation leaves its spare for reuse.
      if (ztrebld(&roots[family], &spare->node, 4 * r.nkeys, zlkp_keyoff, zcmpikey) == &spare->node) {
        ++t->nrows;
        spare = nullptr;
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    auto &r = *static_cast<zceflkp *>(d->lookups[k]);
    for (size_t family = 0; family < 2; ++family) {
      zlkpmap *t = family == 0 ? (r.override != nullptr ? r.override : &r.main) : r.alt;
      ztrenode *root = roots[2 * static_cast<size_t>(k) + family];
      if (t == nullptr || root == nullptr) continue;
      t->tree = root;
      int32_t row = 0;
      // Rows given at insertion follow arrival; here (1,3) moves from row 1 to 0 and (2,1) from 0
      // to 1.
      for (ztrenode *p = ztreord(root); p != nullptr; p = ztreord(root)) reinterpret_cast<zlkpprobe *>(p)->row = row++;
    }
  }
}

int32_t zceflkpcells(zdesctx *ctx, zcef *cef) {
  zdesinfo *d = ctx->design;
  auto *rp = static_cast<zceflkp *>(cef->lookup);
  if (rp == nullptr) return 0;
  zceflkp &r = *rp;
  zpool *pool = ctx->src->pool;
  const bool fullrank = (d->flags & zdes_fullrank) != 0;
  // Full rank drops one column: three value levels give two columns, otherwise three.
  cef->ncols = cef->nvals = d->classes[r.valuevar].nlevels - (fullrank ? 1 : 0);
  cef->values = cef->ncols > 0 ? static_cast<double *>(zpoolget(pool, 8 * int64_t{cef->ncols}, 0x3006)) : nullptr;
  r.rowwidth = d->classes[r.colvar].nlevels;
  // With this flag only the dimensions are set; no cells are filled and haslookup stays as it was.
  if ((d->flags & zdes_reqread) != 0) return 0;

  int32_t namelen;
  const char *name = stmt_name(*cef, &namelen);
  r.curlevel = -1;
  zlkpmap *T = r.override != nullptr ? r.override : &r.main;
  if (r.override == nullptr && r.nkeys == 1 && r.alt == nullptr) {
    // The rows are the levels of the one key.
    T->nrows = d->classes[r.keys[0]].nlevels;
    T->tree = nullptr;
  }
  // Only the main or override table must have rows; an empty alternate table passes and gets no
  // entries.
  if (T->nrows == 0) {
    if (r.override == nullptr && r.alt != nullptr) {
      const qvvardesc *s = selector_desc(d, r);
      qvmsg(174, 83, namelen, name, s->namelen, s->name);
    } else {
      qvmsg(174, 82, namelen, name);
    }
    return 5;
  }
  zlkpmap *alt = r.override == nullptr ? r.alt : nullptr;
  for (zlkpmap *m : {T, alt}) {
    if (m == nullptr) continue;
    const int64_t cells = int64_t{m->nrows} * r.rowwidth;
    m->entries = cells > 0 ? static_cast<int32_t *>(zpoolget(pool, 4 * cells, 0x3006)) : nullptr;
    if (cells > 0 && m->entries == nullptr) qvfail(qvrc_nomem, 0);
  }
  if (r.probe == nullptr) r.probe = probe(pool, r.nkeys);

  std::vector<double> y(static_cast<size_t>(ctx->nresp > 0 ? ctx->nresp : 1), 0.0);
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    zobslev(ctx, ctx->nresp > 0 ? y.data() : nullptr, nullptr, nullptr);
    // Cells start at the first column level that has a map column.
    const int32_t col = ctx->levidx[r.colvar] - r.leveloff;
    if (ctx->levidx[r.colvar] < 0 || col < 0) continue;
    zlkpmap *table = T;
    int32_t row;
    if (T->tree == nullptr) {
      row = ctx->levidx[r.keys[0]];
    } else {
      bool zero = false;
      if (alt != nullptr) {
        const double s = ctx->contvals[r.selector];
        if (is_missing(s)) continue;
        zero = s == 0;
        if (zero) {
          // A zero selector is accepted only with some response missing; with no responses at all,
          // it ends in the error.
          bool some_missing = false;
          for (int32_t k = 0; k < ctx->nresp; ++k) some_missing = some_missing || is_missing(y[k]);
          if (!some_missing) {
            const qvvardesc *sd = selector_desc(d, r);
            qvmsg(174, 92, namelen, name, sd->namelen, sd->name);
            return 5;
          }
          table = alt;
        }
      }
      if (!fill_keys(ctx, r, r.probe)) continue;
      // The search gets the address of a local copy, so table->tree itself stays unchanged.
      ztrenode *root = table->tree;
      const ztrenode *found = ztrefind(&root, r.probe, 4 * r.nkeys, zlkp_keyoff, zcmpikey);
      if (found == nullptr) continue;
      row = reinterpret_cast<const zlkpprobe *>(found)->row;
    }
    // This also drops the -1 of a missing single key, which the path without a tree has not
    // tested.
    if (row < 0 || row >= table->nrows || col >= r.rowwidth) continue;
    int32_t &cell = table->entries[int64_t{row} * r.rowwidth + col];
    // A filled cell means a second observation for the same keys and column level, which is an
    // error even if both carry the same value.
    if (cell != 0) {
      if (alt != nullptr) {
        const qvvardesc *sd = selector_desc(d, r);
        qvmsg(174, table == alt ? 79 : 78, namelen, name, sd->namelen, sd->name);
      } else {
        qvmsg(174, 77, namelen, name);
      }
      return 5;
    }
    const int32_t v = ctx->levidx[r.valuevar];
    // Level 2 is stored as 3. A missing value leaves the cell empty, so a later observation may
    // still fill it.
    if (v >= 0) cell = v + 1;
  }
  // Reached only after the whole pass succeeded; the error returns leave the flag alone.
  d->haslookup = 1;
  return 0;
}

}  // extern "C"
