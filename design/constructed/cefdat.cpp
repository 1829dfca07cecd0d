// The constructed-effect data pass: percentiles, polynomial statistics and lookup keys are
// read from the data first; then each constructed effect gets its columns and value array.
#include "design/constructed/cefdat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "design/constructed/cefopt.h"
#include "design/constructed/cefpolystd.h"
#include "design/constructed/pctread.h"
#include "design/step/obslev.h"
#include "host/failure.h"
#include "host/missing.h"
#include "levels/avl.h"

namespace {

template <typename T>
T *block(zpool *pool, int64_t count, uint32_t flags = zpool_zeroed) {
  // An empty count gives null instead of a block, so arrays of effects without constituents, knots
  // or levels may be null.
  if (count <= 0) return nullptr;
  void *b = zpoolget(pool, count * static_cast<int64_t>(sizeof(T)), flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return static_cast<T *>(b);
}

// The passes read values as fetched: percentiles and sums are of the data, not standardised.
struct RawValues {
  zdesinfo *d;
  uint8_t saved;
  explicit RawValues(zdesinfo *design) : d(design), saved(design->flags) { d->flags |= zdes_nostd; }
  // Only the one bit goes back to its saved state; other flags changed while the guard lived are
  // kept.
  ~RawValues() { d->flags = static_cast<uint8_t>((d->flags & ~zdes_nostd) | (saved & zdes_nostd)); }
};

// The percentile files are ended on every return, and before the step fails.
struct PctFiles {
  zpctdata data{};
  ~PctFiles() { zcefpctclose(&data); }
};

void add_sums(zcefstats *s, const zdesinfo *d, const zdesctx *ctx, double f) {
  if (s == nullptr) return;
  for (int32_t k = 0; k < s->nmarked; ++k) {
    const int32_t v = s->marked[k];
    // The sums are of deviations from the variable's centre, so a mean is the centre plus sum1
    // over the total weight. Centre 10, value 12 and f = 3 add 6 to sum1 and 12 to sum2. Both
    // arrays are indexed by continuous entry, not by position in the marked list.
    const double dv = ctx->contvals[v] - d->vars[v].centre;
    s->sum1[v] += f * dv;
    s->sum2[v] += f * dv * dv;
  }
}

void polynomial_statistics(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  zcefstats *s1 = d->polystd1, *s2 = d->polystd2;
  const bool weighted = ctx->wgtvars != nullptr && ctx->nwgt > 0, freq = ctx->freqvar != nullptr;
  double n = 0, F = 0, FW = 0;
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    double w = 1, f = 1;
    if (zobslev(ctx, nullptr, &w, &f) != 0) continue;
    // An observation without a positive weight is left out of both records, the one summed by
    // frequency alone included.
    if (weighted && (is_missing(w) || !(w > 0))) continue;
    // Frequencies below 1 are dropped here, so the truncated count is at least 1; 2.7 counts as 2.
    if (freq && (is_missing(f) || !(f >= 1))) continue;
    const double whole = freq ? std::floor(f) : 1;
    if (!weighted) w = 1;
    n += 1;
    F += whole;
    FW += whole * w;
    add_sums(s1, d, ctx, whole);
    add_sums(s2, d, ctx, whole * w);
  }
  for (zcefstats *s : {s1, s2}) {
    if (s == nullptr) continue;
    s->nobs = n;
    s->sumfreq = F;
    // The total has to match the factor used in add_sums: s1 was summed with frequencies alone, s2
    // with frequency times weight.
    s->sumwgt = s == s1 ? F : FW;
  }
}

// A union level: AVL head, its union number at byte 24, then the padded text at byte 28.
constexpr int32_t union_numoff = 24, union_keyoff = 28;

// The columns are the distinct level texts of all the CLASS variables together, and colmaps leads
// from each variable's level to its column. Levels a, b and b, c give three columns with maps 0, 1
// and 1, 2.
int32_t multimember(zdesctx *ctx, zcef &c) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  int32_t L = 0;
  // Texts are padded with blanks to the widest variable, so the same text from a narrow and a wide
  // variable compares equal.
  for (int32_t j = 0; j < c.ncls; ++j) L = std::max(L, d->classes[c.cls[j]].width);
  zpool *temp = qvpoolnew(nullptr, 1024, 0);
  if (temp == nullptr) qvfail(qvrc_nomem, 0);
  zavlnode *root = nullptr;
  int32_t count = 0;
  for (int32_t j = 0; j < c.ncls; ++j) {
    const zclsvar &v = d->classes[c.cls[j]];
    for (int32_t k = 0; k < v.nlevels; ++k) {
      auto *node = static_cast<char *>(zpoolget(temp, union_keyoff + L + 1, zpool_zeroed));
      if (node == nullptr) qvfail(qvrc_nomem, 0);
      std::memset(node + union_keyoff, ' ', static_cast<size_t>(L));
      std::memcpy(node + union_keyoff, v.levels[k], static_cast<size_t>(std::min(v.width, L)));
      // The insertion hands back the node that now holds the key. Getting another node than the
      // one passed in means the text was already there, and it is not counted again.
      if (zavlins(&root, reinterpret_cast<zavlnode *>(node), union_keyoff, L) == reinterpret_cast<zavlnode *>(node))
        ++count;
    }
  }
  c.levlens = block<int32_t>(pool, count);
  c.levtexts = block<char *>(pool, count);
  c.maxlevlen = 0;
  // Union numbers follow the ascending byte order of the padded texts.
  int32_t n = 0;
  for (zavlnode *p = zavlfirst(root); p != nullptr; p = zavlnext(p), ++n) {
    const char *text = reinterpret_cast<const char *>(p) + union_keyoff;
    std::memcpy(reinterpret_cast<char *>(p) + union_numoff, &n, 4);
    const int32_t len = static_cast<int32_t>(zlenblank(text, static_cast<uint64_t>(L)));
    c.levlens[n] = len;
    c.maxlevlen = std::max(c.maxlevlen, len);
    // An all-blank level keeps a null text and length 0. The other texts are stored without a
    // terminator and must be read with levlens.
    if (len > 0) {
      c.levtexts[n] = block<char>(pool, len);
      std::memcpy(c.levtexts[n], text, static_cast<size_t>(len));
    }
  }
  c.colmaps = block<int32_t *>(pool, c.ncls);
  std::vector<char> key(static_cast<size_t>(L) + 1);
  for (int32_t j = 0; j < c.ncls; ++j) {
    const zclsvar &v = d->classes[c.cls[j]];
    c.colmaps[j] = block<int32_t>(pool, v.nlevels);
    for (int32_t k = 0; k < v.nlevels; ++k) {
      std::memset(key.data(), ' ', key.size());
      std::memcpy(key.data(), v.levels[k], static_cast<size_t>(std::min(v.width, L)));
      // The key is padded just as in the first loop, so each level is sure to be found and the
      // result needs no null test.
      const zavlnode *p = zavlfind(root, key.data(), union_keyoff, L);
      std::memcpy(&c.colmaps[j][k], reinterpret_cast<const char *>(p) + union_numoff, 4);
    }
  }
  // The tree nodes lived in the temporary pool; whatever outlasts this call was copied to the
  // source pool before.
  qvpooldel(temp);
  c.ncols = c.nvals = count;
  c.values = block<double>(pool, count);
  return 0;
}

void collection(zdesctx *ctx, zcef &c) {
  const zdesinfo *d = ctx->design;
  int32_t n = c.nnum;
  for (int32_t j = 0; j < c.ncls; ++j) n += d->classes[c.cls[j]].nlevels;
  // With full rank each CLASS variable gives up one level: 2 numeric constituents and variables of
  // 3 and 4 levels make 9 columns, or 7 with full rank.
  if ((d->flags & zdes_fullrank) != 0) n -= c.ncls;
  c.ncols = c.nvals = n;
  c.values = block<double>(ctx->src->pool, n);
}

bool equal_neighbours(const double *t, int32_t K) {
  for (int32_t j = 1; j < K; ++j) {
    if (t[j] == t[j - 1]) return true;
  }
  return false;
}

// Knots of a truncated-power or natural basis, one constituent after another.
int32_t spline_knots(zdesctx *ctx, zcef &c, const zpctdata *pct) {
  zdesinfo *d = ctx->design;
  zcefdesc *o = c.opts;
  zpool *pool = ctx->src->pool;
  const int32_t K = o->splnknots > 0 ? o->splnknots : 0;
  o->spltotknots = 0;
  o->splknotcnt = block<int32_t>(pool, c.nnum);
  o->splknots = block<double *>(pool, c.nnum);
  for (int32_t i = 0; i < c.nnum; ++i) {
    const int32_t v = c.num[i];
    const zcontvar &var = d->vars[v];
    const double lo = var.centre - var.halfrange, hi = var.centre + var.halfrange;
    const uint8_t m = o->splknotmeth;
    if (m == zknot_equal || m == zknot_list || m == zknot_frac || m == zknot_pctl) {
      o->splknotcnt[i] = K;
      o->spltotknots += K;
    }
    if (m == zknot_list) {
      // Only the first and last listed knots are compared with the data range, which relies on the
      // list being ascending.
      if (K > 0 && (lo > o->splvalues[0] || o->splvalues[K - 1] > hi)) {
        qvmsg(qvcat_effects, msg_effect_knots_outside_range, var.desc->namelen, var.desc->name);
        if (d->severity < 112) d->severity = 112;
        return 3;
      }
      // All constituents point to the one list, so a change through one of them would reach the
      // others.
      o->splknots[i] = o->splvalues;
      continue;
    }
    double *t = block<double>(pool, K, zpool_plain);
    o->splknots[i] = t;
    if (m == zknot_pctl) {
      const int32_t rank = pct->prank != nullptr ? pct->prank[v] : -1;
      if (rank < 0) return 3;
      zpct::Reader r{pct->psorted[rank], pct->pfreq != 0 ? pct->pfreq : pct->pnobs, pct->pfreq != 0};
      // Effects that use the same variable read the same sorted file, so each starts again from
      // its beginning.
      qvufreset(r.file, qvuf_rewind);
      for (int32_t j = 1; j <= K; ++j) {
        // Without a list the percentiles are evenly spaced: K = 3 gives the fractions 0.25, 0.5
        // and 0.75. Listed ones are divided by 100.
        t[j - 1] = r.knot(o->splpctdef == 2 ? static_cast<double>(j) / (K + 1) : o->splpcts[j - 1] / 100);
      }
    } else {
      for (int32_t j = 1; j <= K; ++j) {
        // Equal spacing leaves out both ends of the range: 0 to 8 with K = 3 gives 2, 4, 6. Listed
        // fractions are scaled to the same range.
        t[j - 1] = m == zknot_frac ? lo + o->splvalues[j - 1] * (hi - lo) : lo + j * (hi - lo) / (K + 1);
      }
    }
  }
  int32_t cols;
  if (o->splnatural) {
    // The count must agree with what natural_cubic writes: 5 knots with splpowers 2 make 3 + 2 = 5
    // columns.
    cols = std::max(K - 2, 0) + (o->splpowers >= 1 ? 1 : 0) + (o->splpowers >= 2 ? 1 : 0);
    for (int32_t i = 0; i < c.nnum && K > 2; ++i) {
      if (o->splknots[i] != nullptr && equal_neighbours(o->splknots[i], K)) {
        qvmsg(qvcat_effects, msg_effect_natural_equal_knots);
        return 3;
      }
    }
  } else {
    const int32_t D = o->spldegree;
    // This mirrors truncated_power: 3 knots of degree 2 make 3, 5 or 6 columns for splpowers 0, 1
    // or 2.
    cols = o->splpowers == 0 ? K : o->splpowers == 1 ? K + D : K + D + 1;
  }
  o->splcols = cols;
  o->splbwork = block<double>(pool, cols);
  c.ncols = cols * c.nnum;
  return 0;
}

int32_t spline(zdesctx *ctx, zcef &c, int32_t &owner, int32_t &shared, const zpctdata *pct) {
  zdesinfo *d = ctx->design;
  if (c.cefrepeat) {
    // A later piece of a split spline is one column of the basis its first piece computes.
    if (owner < 0) return 0;
    c.sharesvals = 1;
    c.owner = owner;
    // The pieces have to follow their first piece before another spline begins, because owner and
    // shared describe only the latest one. With 4 basis columns the first piece holds the array
    // and the next three point to offsets 1, 2 and 3.
    c.values = d->cefs[owner].values + ++shared;
    c.ncols = 1;
    c.nvals = 0;
    return 0;
  }
  owner = static_cast<int32_t>(&c - d->cefs);
  shared = 0;
  if (c.opts->splbasis == 1) {
    zknotpass pass{pct->prank, pct->psorted, pct->pnobs, pct->pfreq};
    if (zknots(&c, d, ctx->src->pool, &pass) != 0) return 3;
  } else if (const int32_t r = spline_knots(ctx, c, pct); r != 0) {
    return r;
  }
  c.nvals = c.ncols;
  c.values = block<double>(ctx->src->pool, c.ncols);
  // nvals keeps the full basis size, since the first piece still computes all values, while only
  // one column counts as its own.
  if (c.opts->splsplit) c.ncols = 1;
  return 0;
}

bool has_constituent_statistics(const zdesinfo *d) { return d->polystd1 != nullptr || d->polystd2 != nullptr; }

}  // namespace

extern "C" int32_t zcefdat(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  if (d->ncef == 0 && !has_constituent_statistics(d)) return 0;
  RawValues raw(d);
  PctFiles pct;
  if (zcefpctl(ctx, &pct.data) != 0) return 3;
  if (has_constituent_statistics(d)) polynomial_statistics(ctx);
  if (d->nlookup > 0) zceflkpkeys(ctx);

  // Both live across the loop so that the pieces of a split spline can find the effect that holds
  // their values; -1 means no spline has been met yet.
  int32_t owner = -1, shared = 0;
  for (int32_t k = 0; k < d->ncef; ++k) {
    zcef &c = d->cefs[k];
    int32_t r = 0;
    switch (c.kind) {
      case zcef_multimember: r = multimember(ctx, c); break;
      case zcef_collection: collection(ctx, c); break;
      case zcef_spline: r = spline(ctx, c, owner, shared, &pct.data); break;
      case zcef_polynomial: r = zpolstd(d, &c); break;
      case zcef_lookup: r = zceflkpcells(ctx, &c); break;
      default: break;
    }
    // The first failure ends the pass and leaves later effects unsized; the two guards close the
    // files and restore the flag on this way out too.
    if (r != 0) return r;
  }
  return 0;
}
