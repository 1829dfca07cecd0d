// Lookup tables of lookup constructed effects: zceflev numbers the key combinations of every
// table in one pass, in ascending key order; then, per lookup effect, zceflkpfill fills each
// cell with the level of the value variable that the one observation of that cell had. The
// data pass runs both on the design's own lookups.
#include <cstring>
#include <vector>

#include "base/keys.h"
#include "base/messages.h"
#include "base/pools.h"
#include "base/services.h"
#include "base/tree.h"
#include "design/constructed/cefdat.h"
#include "design/constructed/ceflookup.h"
#include "design/lib/levcombo.h"
#include "design/step/obslev.h"
#include "host/failure.h"
#include "host/missing.h"

namespace {

// The block is the 32-byte zlkpprobe head, the keys from offset zlkp_keyoff and 4 bytes more, so 3
// keys take 48 bytes. A failed allocation goes to qvfail with qvrc_nomem.
zlkpprobe *probe(zpool *pool, int32_t nkeys) {
  auto *p = static_cast<zlkpprobe *>(zpoolget(pool, 4 * int64_t{nkeys} + 36, zpool_zeroed_node));
  if (p == nullptr) qvfail(qvrc_nomem, 0);
  std::memset(p, 0, 4 * static_cast<size_t>(nkeys) + 36);
  return p;
}

// Null is accepted because a lookup need not have an alternative map. Only the pointers are
// dropped; the entries and tree nodes stay in the pool.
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

// The statement's name is preferred over the effect's own, and the length must come from the same
// choice as the text, as messages take both as a pair.
const char *stmt_name(const zcef &c, int32_t *len) {
  *len = c.stmtname != nullptr ? c.stmtnamelen : c.namelen;
  return c.stmtname != nullptr ? c.stmtname : c.name;
}

const qvvardesc *selector_desc(const zdesinfo *d, const zceflkp &r) { return d->vars[r.selector].desc; }

// A data set's name as the host gives it: a 2-byte length, then the text.
struct DataSetName {
  explicit DataSetName(void *ds) {
    uint8_t area[2 + 512] = {};
    if (ds != nullptr) qvdsinfo(ds, qvdsinfo_shortname, area);
    uint16_t n;
    std::memcpy(&n, area, 2);
    len = n > 512 ? 512 : n;
    std::memcpy(text, area + 2, static_cast<size_t>(len));
  }
  int32_t len;
  char text[512];
};

}  // namespace

extern "C" {

void zceflkpkeys(zdesctx *ctx) { zceflev(ctx, ctx->design->nlookup, ctx->design->lookups); }

void zceflev(zdesctx *ctx, int32_t n, void **lookups) {
  if (n <= 0) return;
  zdesinfo *d = ctx->design;
  // Each lookup k owns two slots in both vectors: 2k for the main or referenced map and 2k + 1 for
  // the alternative. Lookup 3 thus uses 6 and 7.
  std::vector<ztrenode *> roots(2 * static_cast<size_t>(n), nullptr);
  std::vector<zlkpprobe *> spares(2 * static_cast<size_t>(n), nullptr);
  for (int32_t k = 0; k < n; ++k) {
    auto &r = *static_cast<zceflkp *>(lookups[k]);
    // This probe is for later searches by zceflkpfill and is never linked into a tree; the nodes
    // that are linked come from the spares.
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
      auto &r = *static_cast<zceflkp *>(lookups[k]);
      zlkpmap *t = table_of(ctx, r);
      if (t == nullptr) continue;
      const size_t family = 2 * static_cast<size_t>(k) + (t == r.alt ? 1 : 0);
      // A spare is allocated only when the last one went into the tree. Observations that repeat a
      // key combination, or lack a key level, leave it here for reuse, so memory grows with the
      // distinct combinations and not with the observations.
      zlkpprobe *&spare = spares[family];
      if (spare == nullptr) {
        spare = probe(ctx->src->pool, r.nkeys);
        spare->count = 1;
      }
      if (!fill_keys(ctx, r, spare)) continue;
      spare->row = t->nrows;
      // Getting our own node back means the combination was new: the tree now owns the node, and
      // the slot must be emptied so that the next observation does not overwrite its keys. Any
      // other result is the node already there for these keys.
      if (ztrebld(&roots[family], &spare->node, 4 * r.nkeys, zlkp_keyoff, zcmpikey) == &spare->node) {
        ++t->nrows;
        spare = nullptr;
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    auto &r = *static_cast<zceflkp *>(lookups[k]);
    for (size_t family = 0; family < 2; ++family) {
      zlkpmap *t = family == 0 ? (r.override != nullptr ? r.override : &r.main) : r.alt;
      ztrenode *root = roots[2 * static_cast<size_t>(k) + family];
      if (t == nullptr || root == nullptr) continue;
      t->tree = root;
      int32_t row = 0;
      // Rows were numbered in order of arrival until here. If keys (2,1) came first and (1,3)
      // second, they had rows 0 and 1; the ordered walk gives (1,3) row 0 and (2,1) row 1. The row
      // is not part of the key, so renumbering leaves the tree valid.
      for (ztrenode *p = ztreord(root); p != nullptr; p = ztreord(root)) reinterpret_cast<zlkpprobe *>(p)->row = row++;
    }
  }
}

// Sizes the effect's columns and the map's row width, then fills the map. Returns 0 when there is
// no lookup or all went well, 5 when the fill was refused. With 4 value levels there are 4
// columns, or 3 in full-rank mode. Under zdes_reqread it stops after the sizes, and haslookup
// stays unset.
int32_t zceflkpcells(zdesctx *ctx, zcef *cef) {
  zdesinfo *d = ctx->design;
  auto *r = static_cast<zceflkp *>(cef->lookup);
  if (r == nullptr) return 0;
  const bool fullrank = (d->flags & zdes_fullrank) != 0;
  cef->ncols = cef->nvals = d->classes[r->valuevar].nlevels - (fullrank ? 1 : 0);
  cef->values =
      cef->ncols > 0 ? static_cast<double *>(zpoolget(ctx->src->pool, 8 * int64_t{cef->ncols}, zpool_zeroed)) : nullptr;
  if (cef->ncols > 0 && cef->values == nullptr) qvfail(qvrc_nomem, 0);
  r->rowwidth = d->classes[r->colvar].nlevels;
  if ((d->flags & zdes_reqread) != 0) return 0;
  int32_t namelen;
  const char *name = stmt_name(*cef, &namelen);
  if (zceflkpfill(ctx, r, namelen, name, nullptr, nullptr) != 0) return 5;
  d->haslookup = 1;
  return 0;
}

// Makes one data pass and returns 0, or 5 after a message. Unless the rows are the levels of a
// single key, the map must already have its tree and nrows from zceflev. rowwidth must be set too,
// since it sizes the entries. set1 and set2 only choose the wording of messages.
int32_t zceflkpfill(zdesctx *ctx, zceflkp *rp, int32_t namelen, const char *name, void *set1, void *set2) {
  zdesinfo *d = ctx->design;
  zceflkp &r = *rp;
  zpool *pool = ctx->src->pool;
  r.curlevel = -1;
  zlkpmap *T = r.override != nullptr ? r.override : &r.main;
  if (r.override == nullptr && r.nkeys == 1 && r.alt == nullptr) {
    // The rows are the levels of the one key.
    T->nrows = d->classes[r.keys[0]].nlevels;
    // A null tree is what tells the pass below to use the key's level directly as the row, so a
    // tree built earlier by zceflev must be dropped here.
    T->tree = nullptr;
  }
  if (T->nrows == 0) {
    if (set1 != nullptr) {
      const DataSetName a(set1), b(set2);
      qvmsg(qvcat_effects, msg_effect_lookup_no_rows_in_sets, namelen, name, a.len, a.text, b.len, b.text);
    } else if (r.override == nullptr && r.alt != nullptr) {
      const qvvardesc *s = selector_desc(d, r);
      qvmsg(qvcat_effects, msg_effect_lookup_no_rows_nonzero, namelen, name, s->namelen, s->name);
    } else {
      qvmsg(qvcat_effects, msg_effect_lookup_no_rows, namelen, name);
    }
    return 5;
  }
  zlkpmap *alt = r.override == nullptr ? r.alt : nullptr;
  for (zlkpmap *m : {T, alt}) {
    if (m == nullptr) continue;
    // The product is taken in 64 bits because rows times row width can exceed 32. Zeroed entries
    // matter: 0 is the mark of an empty cell that the duplicate test relies on.
    const int64_t cells = int64_t{m->nrows} * r.rowwidth;
    m->entries = cells > 0 ? static_cast<int32_t *>(zpoolget(pool, 4 * cells, zpool_zeroed)) : nullptr;
    if (cells > 0 && m->entries == nullptr) qvfail(qvrc_nomem, 0);
  }
  if (r.probe == nullptr) r.probe = probe(pool, r.nkeys);

  std::vector<double> y(static_cast<size_t>(ctx->nresp > 0 ? ctx->nresp : 1), 0.0);
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    zobslev(ctx, ctx->nresp > 0 ? y.data() : nullptr, nullptr, nullptr);
    // Cells start at the first column level that has a map column, where the readers look.
    const int32_t col = ctx->levidx[r.colvar] - r.leveloff;
    if (ctx->levidx[r.colvar] < 0 || col < 0 || col >= r.rowwidth) continue;
    zlkpmap *table = T;
    int32_t row;
    bool zero = false;
    if (T->tree == nullptr) {
      row = ctx->levidx[r.keys[0]];
    } else {
      if (alt != nullptr) {
        const double s = ctx->contvals[r.selector];
        if (is_missing(s)) continue;
        zero = s == 0;
        if (zero) {
          // A selector of 0 is accepted only on an observation with a missing response; with no
          // response variables or none missing, the whole fill is refused.
          if (ctx->nresp <= 0 || zanynan(y.data(), ctx->nresp) == 0) {
            const qvvardesc *sd = selector_desc(d, r);
            qvmsg(qvcat_effects, msg_effect_lookup_zero_needs_missing, namelen, name, sd->namelen, sd->name);
            return 5;
          }
          table = alt;
        }
      }
      if (!fill_keys(ctx, r, r.probe)) continue;
      // The search takes the address of a root pointer, so it is given a local copy and the map's
      // own tree pointer cannot be changed by it.
      ztrenode *root = table->tree;
      const ztrenode *found = ztrefind(&root, r.probe, 4 * r.nkeys, zlkp_keyoff, zcmpikey);
      if (found == nullptr) continue;
      row = reinterpret_cast<const zlkpprobe *>(found)->row;
    }
    // Without a tree the row is a raw level, which is negative when the key has none; such
    // observations are skipped here, as fill_keys does for the tree case.
    if (row < 0 || row >= table->nrows) continue;
    // Cells lie row by row: with rowwidth 6, row 2 and column 3 give entry 15.
    int32_t &cell = table->entries[int64_t{row} * r.rowwidth + col];
    if (cell != 0) {
      if (set1 != nullptr) {
        const DataSetName a(set1), b(set2);
        qvmsg(qvcat_effects, msg_effect_lookup_cell_twice_in_sets, namelen, name, a.len, a.text, b.len, b.text);
      } else if (alt != nullptr) {
        const qvvardesc *sd = selector_desc(d, r);
        qvmsg(qvcat_effects, zero ? msg_effect_lookup_cell_twice_zero : msg_effect_lookup_cell_twice_nonzero, namelen,
              name, sd->namelen, sd->name);
      } else {
        qvmsg(qvcat_effects, msg_effect_lookup_cell_twice, namelen, name);
      }
      return 5;
    }
    const int32_t v = ctx->levidx[r.valuevar];
    // Levels count from 0, so one is added to keep level 0 apart from an empty cell. An
    // observation without a value level leaves the cell at 0, still open to a later one.
    if (v >= 0) cell = v + 1;
  }
  return 0;
}

}  // extern "C"
