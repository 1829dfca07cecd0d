// Effect-wise scaling of coefficients. Polynomial members average over blocks of the CLASS
// and continuous part, spline members over the columns that share their basis columns, and a
// collection member over the blocks of its constituents.
#include "design/lib/effscal.h"

#include "base/services.h"
#include "host/failure.h"
#include "host/missing.h"
#include "numeric/kernels.h"

namespace {

// Computes a scaled total for every effect and, for effects with polynomial, spline or numeric
// collection members, a buffer of one scaled value per column kept in the effect's zeffbuf.
// zeffscal drives the work: classify sorts the constructed members by kind, class_part gives the
// block width, and one routine per kind fills the buffer. The scratch arrays are sized for the
// largest effect and reused from one effect to the next, so their contents hold for a single
// effect.
const zcef &member(const zdesinfo *d, const zeffect &e, int32_t m) {
  const zdesinfo *owner = e.cefset != nullptr ? e.cefset : d;
  return owner->cefs[e.cefm[m]];
}

bool has_numeric_constituent(const zcef &c) { return c.nnum > 0; }

// The kinds of constructed members this scaling distinguishes, with their positions.
struct Members {
  // Points into the scratch array of zeffscal, so the next classify overwrites it.
  int32_t *spline;  // positions among the constructed members
  int32_t nspline = 0, nsplineflag = 0;
  int32_t coll = -1, ncoll = 0;
  int32_t npoly = 0, npolyflag = 0;
};

// scratch needs room for e.ncefm entries. Collections without numeric constituents and members of
// other kinds are not counted, and an effect with nothing counted gets no new buffer.
Members classify(const zdesinfo *d, const zeffect &e, int32_t *scratch) {
  Members m;
  m.spline = scratch;
  for (int32_t k = 0; k < e.ncefm; ++k) {
    const zcef &c = member(d, e, k);
    if (c.kind == zcef_spline) {
      m.spline[m.nspline++] = k;
      if (c.onecef) ++m.nsplineflag;
    } else if (c.kind == zcef_collection && has_numeric_constituent(c)) {
      if (m.coll < 0) m.coll = k;
      ++m.ncoll;
    } else if (c.kind == zcef_polynomial) {
      ++m.npoly;
      if (c.onecef) ++m.npolyflag;
    }
  }
  return m;
}

void fill(double *buf, int32_t n, double v) {
  for (int32_t k = 0; k < n; ++k) buf[k] = v;
}

// Each block of q columns gets the sum of coef over it.
void block_sums(double *buf, const double *coef, int32_t from, int32_t n, int32_t q) {
  if (q <= 0) return;
  for (int32_t b = from; b + q <= from + n; b += q) fill(buf + b, q, zdsum(coef + b, q));
}

void polynomial(double *buf, const double *coef, const zeffect &e, const Members &m, int32_t q, double total,
                double s) {
  const int32_t n = e.ncols;
  if (e.nclsm == 0) {
    zscal(buf, coef, n, s);
  } else if (m.npolyflag == m.npoly) {
    // When every polynomial member has onecef set, all columns carry the effect's total, already
    // divided by its divisor.
    fill(buf, n, total);
  } else {
    // Block sums are scaled by s and divided by the number of CLASS members. Coefficients 1,2,3,4
    // with q 2, s 1 and two CLASS members give sums 3,3,7,7 and then 1.5,1.5,3.5,3.5.
    block_sums(buf, coef, 0, n, q);
    zscal(buf, buf, n, s);
    if (e.nclsm > 1) zscal(buf, buf, n, 1.0 / e.nclsm);
  }
}

// Whether columns a and b take the same basis columns of every spline member.
bool same_key(const zeffect &e, const Members &m, int32_t a, int32_t b) {
  // Without a column table each column forms a group of its own, so its mean is its own
  // coefficient.
  if (e.curtab == nullptr || e.tabwidth <= 0) return a == b;
  for (int32_t k = 0; k < m.nspline; ++k) {
    const int32_t p = m.spline[k];
    if (e.curtab[int64_t{a} * e.tabwidth + p] != e.curtab[int64_t{b} * e.tabwidth + p]) return false;
  }
  return true;
}

void spline(double *buf, const double *coef, const zeffect &e, const Members &m, double total, double s,
            uint8_t *seen) {
  const int32_t n = e.ncols;
  if (e.ncefm == 1 && e.nclsm == 0) {
    zscal(buf, coef, n, s);
    return;
  }
  if (m.nsplineflag == m.nspline) {
    fill(buf, n, total);
    return;
  }
  fill(buf, n, 1.0);
  // Marks left by an earlier effect would make columns look finished. 0 is unvisited, 1 belongs to
  // the group being summed, 2 has its mean written.
  for (int32_t c = 0; c < n; ++c) seen[c] = 0;
  for (int32_t c = 0; c < n; ++c) {
    if (seen[c]) continue;
    double sum = 0;
    int32_t count = 0;
    // Columns of a group need not be adjacent: keys p,r,p,r with coefficients 1,2,3,4 give the
    // means 2,3,2,3 before scaling by s.
    for (int32_t k = c; k < n; ++k) {
      if (seen[k] || !same_key(e, m, c, k)) continue;
      seen[k] = 1;
      sum += coef[k];
      ++count;
    }
    for (int32_t k = c; k < n; ++k) {
      if (seen[k] == 1 && same_key(e, m, c, k)) {
        buf[k] = sum / count;
        seen[k] = 2;
      }
    }
  }
  zscal(buf, buf, n, s);
}

void collection(double *buf, const double *coef, const zdesinfo *d, const zeffect &e, const zcef &c, int32_t q,
                double s) {
  const int32_t a = c.nnum, b = c.ncls, big = a + b;
  const int32_t n = e.ncols;
  if (e.nclsm > 0) {
    int32_t at = 0;
    // Numeric constituents come first with q columns each, then each CLASS constituent with q
    // columns per level. One numeric and one three-level CLASS constituent at q 2 take columns 0-1
    // and 2-7. The bounds tests keep writes inside the effect's columns.
    for (int32_t k = 0; k < a && at + q <= n; ++k, at += q) fill(buf + at, q, zdsum(coef + at, q));
    for (int32_t k = 0; k < b; ++k) {
      const int32_t width = q * d->classes[c.cls[k]].nlevels;
      if (width <= 0 || at + width > n) break;
      fill(buf + at, width, zdsum(coef + at, width));
      at += width;
    }
    zscal(buf, buf, n, s * big);
    return;
  }
  for (int32_t k = 0; k < a && k < n; ++k) buf[k] = s * big * coef[k];
  if (b > 0) fill(buf + a, n - a, big);
}

void *take(zpool *pool, int64_t bytes, uint32_t flags) {
  // An empty request still asks for 8 bytes, so a null result means failure.
  void *b = pool->alloc(pool, bytes > 0 ? bytes : 8, flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// Columns of the CLASS and continuous part: the product of the CLASS members' level counts
// (observed combinations without full rank).
int32_t class_part(const zdesinfo *d, const zeffect &e) {
  // With full rank a crossed member counts one level less and a nested one all its levels: 3
  // levels crossed and 2 nested give 2 * 2 = 4. With no members the product stays 1.
  if ((d->flags & zdes_fullrank) == 0) return e.nclsm > 0 ? e.nused : 1;
  int32_t q = 1;
  for (int32_t k = 0; k < e.ncross; ++k) q *= d->classes[e.cross[k]].nlevels - 1;
  for (int32_t k = 0; k < e.nnest; ++k) q *= d->classes[e.nest[k]].nlevels;
  return q;
}

}  // namespace

extern "C" void zeffscal(zdesctx *ctx, const double *coef, double *totals, const double *div, double s) {
  if (coef == nullptr || totals == nullptr) return;
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  int32_t most = 0, widest = 0;
  for (int32_t e = 0; e < d->neffects; ++e) {
    if (d->effects[e].ncefm > most) most = d->effects[e].ncefm;
    if (d->effects[e].ncols > widest) widest = d->effects[e].ncols;
  }
  int32_t *scratch = most > 0 ? static_cast<int32_t *>(take(pool, 4 * int64_t{most}, zpool_zeroed)) : nullptr;
  uint8_t *seen = most > 0 ? static_cast<uint8_t *>(take(pool, widest, zpool_zeroed)) : nullptr;
  for (int32_t i = 0; i < d->neffects; ++i) {
    zeffect &e = d->effects[i];
    const double *c = coef + e.firstcol;
    const double total = s * zdsum(c, e.ncols);
    // A divisor that is missing or zero leaves the total undivided.
    totals[i] = div != nullptr && !is_missing(div[i]) && div[i] != 0 ? total / div[i] : total;
    if (e.ncefm == 0) continue;
    const Members m = classify(d, e, scratch);
    if (m.nspline == 0 && m.ncoll == 0 && m.npoly == 0) continue;
    // The buffer outlives the call, so the one from an earlier call is released before it is
    // replaced.
    if (e.zeffbuf != nullptr) pool->free(pool, e.zeffbuf, -1, 4);
    e.zeffbuf = e.ncols > 0 ? static_cast<double *>(take(pool, 8 * int64_t{e.ncols}, zpool_plain)) : nullptr;
    if (e.zeffbuf == nullptr) continue;
    const int32_t q = class_part(d, e);
    if (m.npoly > 0) polynomial(e.zeffbuf, c, e, m, q, totals[i], s);
    // The spline step writes every column, so in an effect with both kinds its values replace
    // those of the polynomial step. A collection is handled only as the sole constructed member.
    if (m.nspline > 0) {
      spline(e.zeffbuf, c, e, m, totals[i], s, seen);
    } else if (m.ncoll > 0 && e.ncefm <= 1) {
      collection(e.zeffbuf, c, d, e, member(d, e, m.coll), q, s);
    }
  }
  if (seen != nullptr) pool->free(pool, seen, -1, 4);
  if (scratch != nullptr) pool->free(pool, scratch, -1, 4);
}
