// Effect containment: member summaries of every effect, then two passes over the pairs, the
// first counting, the second filling the lists the counts sized.
#include "design/lib/effcont.h"

#include <cstring>
#include <vector>

#include "base/globals.h"
#include "base/namelist.h"
#include "base/pools.h"
#include "base/services.h"
#include "design/constructed/cefopt.h"

namespace {

// Reduces each effect to three member lists (CLASS, continuous, constructed) and compares the
// effects pairwise on them. zeffcont builds the summaries in a private pool, picks a comparison by
// mode and selector, and turns the pairs into index lists that belong to the caller. A negative
// count in a summary marks a list rebuilt by fold_constructed, so the comparisons take magnitudes
// through absval.
int32_t absval(int32_t v) { return v < 0 ? -v : v; }

// Relation of multiset a to multiset b, each entry of b matched at most once.
int32_t multiset_cmp(const int32_t *a, int32_t na, const int32_t *b, int32_t nb) {
  // Marking used entries makes repeats count: {x,x} against {x,y} matches one x only, so neither
  // holds the other and the result is 999.
  std::vector<uint8_t> taken(static_cast<size_t>(nb), 0);
  int32_t m = 0;
  for (int32_t x = 0; x < na; ++x) {
    for (int32_t y = 0; y < nb; ++y) {
      if (!taken[y] && b[y] == a[x]) {
        taken[y] = 1;
        ++m;
        break;
      }
    }
  }
  // Equality is tested first because two equal lists, or two empty ones, would also pass the
  // containment tests below. An empty list against a non-empty one gives -1.
  if (m == na && m == nb) return 0;
  if (m == na) return -1;
  if (m == nb) return 1;
  return 999;
}

using compare_fn = int32_t (*)(int32_t, int32_t, const zeffsum *);

// A polynomial counts as the product of its constituents unless its record's first byte says
// it stands for all its terms at once.
bool poly_as_product(const zcef &c) {
  if (c.kind != zcef_polynomial) return false;
  return c.poly == nullptr || *reinterpret_cast<const uint8_t *>(c.poly) == 0;
}

// Counters shared by all calls of fold_constructed, which clears them for each effect. They are
// allocated only when the design has constructed effects.
struct Work {
  zpool *pool;
  int32_t *contcount;  // per continuous variable
  int32_t *cefcount;   // per constructed effect
  int32_t nvars, ncef;
};

int32_t *pool_ints(zpool *pool, int64_t n) {
  return static_cast<int32_t *>(zpoolget(pool, n * static_cast<int64_t>(sizeof(int32_t)), zpool_zero));
}

// The summary of an effect with constructed members: polynomials of the product kind add their
// constituents to the continuous multiset, the others stay constructed members. false when an
// allocation failed.
bool fold_constructed(const zdesinfo *d, const zeffect &e, zeffsum &s, Work &w) {
  const zdesinfo *cs = e.cefset != nullptr ? e.cefset : d;
  std::memset(w.contcount, 0, sizeof(int32_t) * static_cast<size_t>(w.nvars));
  std::memset(w.cefcount, 0, sizeof(int32_t) * static_cast<size_t>(w.ncef));
  int32_t ne = 0, nl = 0;
  for (int32_t k = 0; k < e.ncefm; ++k) {
    const int32_t c = e.cefm[k];
    const zcef &cef = cs->cefs[c];
    if (poly_as_product(cef)) {
      for (int32_t v = 0; v < cef.nnum; ++v) ++w.contcount[cef.num[v]];
      ne += cef.nnum;
    } else {
      ++w.cefcount[c];
      ++nl;
    }
  }
  // The effect's own continuous members join the counts only when a product polynomial added some;
  // otherwise the summary keeps pointing at the effect's own list. For a member x beside a
  // polynomial of x and y, the counts are x 2 and y 1, the list becomes x,x,y and ncont -3.
  if (ne > 0) {
    for (int32_t v = 0; v < e.ncont; ++v) ++w.contcount[e.cont[v]];
    ne += e.ncont;
    int32_t *list = pool_ints(w.pool, ne);
    if (list == nullptr) return false;
    int32_t at = 0;
    for (int32_t v = 0; v < w.nvars; ++v)
      for (int32_t r = 0; r < w.contcount[v]; ++r) list[at++] = v;
    s.cont = list;
    s.ncont = -ne;
  }
  // Product polynomials have moved to the continuous list, so with nl 0 the constructed count
  // drops to 0 and the old pointer is not read.
  s.ncef = -nl;
  if (nl > 0) {
    int32_t *list = pool_ints(w.pool, nl);
    if (list == nullptr) return false;
    int32_t at = 0;
    for (int32_t c = 0; c < w.ncef; ++c)
      for (int32_t r = 0; r < w.cefcount[c]; ++r) list[at++] = c;
    s.cef = list;
  }
  return true;
}

int32_t *result_list(zcontreq *req, int32_t n) {
  const int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(int32_t));
  void *b = req->usepool ? zpoolget(req->pool, bytes, zpool_zero) : req->alloc->allocate(req->alloc, bytes, 0);
  return static_cast<int32_t *>(b);
}

// Deletes the private pool only; lists already placed in the request stay there.
int32_t fail(zpool *pool) {
  qvpooldel(pool);
  return -2;
}

}  // namespace

extern "C" {

// The three partial results must agree in direction: more continuous members but fewer constructed
// ones gives 1 and -1, hence 999. Parts that are equal (0) do not affect the outcome, so the first
// non-zero part decides.
int32_t zcontcmp(int32_t i, int32_t j, const zeffsum *sums) {
  if (i == j) return 0;
  const zeffsum &a = sums[i], &b = sums[j];
  const int32_t c1 = multiset_cmp(a.cont, absval(a.ncont), b.cont, absval(b.ncont));
  const int32_t c2 =
      znlsetcmp(reinterpret_cast<const char *>(a.cls), a.ncls, reinterpret_cast<const char *>(b.cls), b.ncls, 4);
  const int32_t c3 = multiset_cmp(a.cef, absval(a.ncef), b.cef, absval(b.ncef));
  const int32_t c[3] = {c1, c2, c3};
  bool down = false, up = false;
  for (int32_t v : c) {
    if (v == 999) return 999;
    down = down || v == -1;
    up = up || v == 1;
  }
  if (down && up) return 999;
  for (int32_t v : c)
    if (v != 0) return v;
  return 0;
}

int32_t zcontcmpc(int32_t i, int32_t j, const zeffsum *sums) {
  // Only a pair in which both lack CLASS members is cut off here; a purely continuous effect can
  // still be contained in one that has CLASS members.
  if (sums[i].ncls == 0 && sums[j].ncls == 0) return i == j ? 0 : 999;
  return zcontcmp(i, j, sums);
}

int32_t zeffcont(zcontreq *req) {
  zpool *pool = nullptr;
  if (qvpoolopen(&pool, nullptr, 1024, 6, qrn_host->task->handle) < 0) return -2;
  const zdesinfo *d = req->ctx->design;
  const int32_t n = d->neffects;
  const int32_t s = (d->flags & zdes_noint) ? 0 : 1;  // the intercept takes no part
  if (n <= 0) return fail(pool);
  auto *sums = static_cast<zeffsum *>(
      zpoolget(pool, static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(zeffsum)), zpool_zero));
  if (sums == nullptr) return fail(pool);
  Work w{pool, nullptr, nullptr, d->nvars, d->ncef};
  if (d->ncef > 0) {
    w.contcount = pool_ints(pool, d->nvars > 0 ? d->nvars : 1);
    w.cefcount = pool_ints(pool, d->ncef);
    if (w.contcount == nullptr || w.cefcount == nullptr) return fail(pool);
  }

  for (int32_t k = 0; k < n; ++k) {
    const zeffect &e = d->effects[k];
    zeffsum &sum = sums[k];
    sum.ncls = e.nclsm;
    sum.cls = e.clsm;
    sum.ncont = e.ncont;
    sum.cont = e.cont;
    sum.ncef = e.ncefm;
    sum.cef = e.cefm;
    if (e.ncefm > 0 && !fold_constructed(d, e, sum, w)) return fail(pool);
  }

  compare_fn cmp = nullptr;
  if (req->mode == 2)
    cmp = zcontcmpc;
  else if (req->mode != 0 || req->selector == 3)
    cmp = zcontcmp;
  // Mode 0 with a selector other than 3 asks for no comparison: success, with counts and lists
  // left as they came.
  if (cmp == nullptr) {
    qvpooldel(pool);
    return 0;
  }

  // Both orders of a pair are visited, so testing for 1 alone records each containment once.
  // Effects with equal members compare as 0 and enter neither list.
  for (int32_t i = s; i < n; ++i)
    for (int32_t j = s; j < n; ++j)
      if (cmp(i, j, sums) == 1) {
        ++req->ncontained[i];
        ++req->ncontainers[j];
      }
  for (int32_t k = s; k < n; ++k) {
    if (req->ncontained[k] > 0) {
      if ((req->contained[k] = result_list(req, req->ncontained[k])) == nullptr) return fail(pool);
      // The count has sized the list and now restarts as the fill position, ending at the same
      // value after the second pass.
      req->ncontained[k] = 0;
    }
    if (req->ncontainers[k] > 0) {
      if ((req->containers[k] = result_list(req, req->ncontainers[k])) == nullptr) return fail(pool);
      req->ncontainers[k] = 0;
    }
  }
  for (int32_t i = s; i < n; ++i) {
    for (int32_t j = s; j < n; ++j)
      if (cmp(i, j, sums) == 1) req->contained[i][req->ncontained[i]++] = j;
    // The container lists come from the contained list just filled, without further comparisons.
    // Since i and j both ascend, both kinds of list are in ascending effect order, numbered as in
    // the design even when the intercept is skipped.
    for (int32_t k = 0; k < req->ncontained[i]; ++k) {
      const int32_t j = req->contained[i][k];
      req->containers[j][req->ncontainers[j]++] = i;
    }
  }
  qvpooldel(pool);
  return 0;
}

}  // extern "C"
