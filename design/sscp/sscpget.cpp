// The cross-products cache: a list of nodes, one per kind, each made on the first request from
// the kinds it derives from. Data blocks come from the data source's pool and go only with
// kind 3 or the pool; scratch comes from the host's second pool.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "design/sscp/sscp.h"
#include "design/sscp/sscpparts.h"
#include "host/failure.h"

namespace {

inline int64_t packed(int64_t r, int64_t c) { return r * (r + 1) / 2 + c; }  // r >= c

int64_t order(const zdesctx *ctx) { return static_cast<int64_t>(ctx->fitrec.ncol) + ctx->fitrec.ny; }
int64_t packed_size(int64_t d) { return d * (d + 1) / 2; }

// Returns null for an empty list as well as for a missing kind. Callers look here before they call
// keep, so a kind has at most one node and the first match is the one.
zsscpnode *find(zdesctx *ctx, int32_t kind) {
  for (auto *n = static_cast<zsscpnode *>(ctx->fitrec.cache); n != nullptr; n = n->next)
    if (n->kind == kind) return n;
  return nullptr;
}

// A request of no bytes is raised to 8, so a null return can only mean that the pool failed.
// Callers use the result unchecked and rely on qvfail not coming back.
void *alloc(zpool *pool, int64_t bytes, uint32_t flags) {
  void *b = pool->alloc(pool, bytes > 0 ? bytes : 8, flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// The node goes to the end of the list. Walking the address of each link rather than the nodes
// lets the same store serve an empty list and a filled one; the zero-filled node brings its own
// null next.
void *keep(zdesctx *ctx, int32_t kind, void *data) {
  zpool *pool = ctx->src->pool;
  auto *node = static_cast<zsscpnode *>(alloc(pool, sizeof(zsscpnode), zpool_zeroed));
  node->kind = kind;
  node->data = data;
  auto **at = reinterpret_cast<zsscpnode **>(&ctx->fitrec.cache);
  while (*at != nullptr) at = &(*at)->next;
  *at = node;
  return data;
}

// A dependency record owns two further blocks, which go first because their addresses are read
// from the record. Its rowlen needs no call of its own: new_record puts it in the same block as
// the record.
void release(zdesctx *ctx, int32_t kind, void *data) {
  if (data == nullptr) return;
  zpool *pool = ctx->src->pool;
  if (kind == zsscp_sing) {
    auto *rec = static_cast<zsingdep *>(data);
    pool->free(pool, rec->coef, -1, 0);
    pool->free(pool, rec->swept, -1, 0);
  }
  pool->free(pool, data, -1, 0);
}

// A dependency record of a matrix of order d; its row length is the record's own copy of d,
// so no coefficient lies outside the d x d block.
zsingdep *new_record(zdesctx *ctx, int64_t d) {
  zpool *pool = ctx->src->pool;
  auto *rec = static_cast<zsingdep *>(alloc(pool, sizeof(zsingdep) + sizeof(int32_t), zpool_zeroed));
  // The row length sits directly behind the structure, in the extra four bytes allocated above.
  rec->rowlen = reinterpret_cast<int32_t *>(rec + 1);
  *rec->rowlen = static_cast<int32_t>(d);
  // This is a full square, not a packed triangle: element (k, j) is at k * rowlen + j, so order 4
  // takes 16 doubles.
  rec->coef = static_cast<double *>(alloc(pool, d * d * 8, zpool_zeroed));
  rec->swept = static_cast<int32_t *>(alloc(pool, d * 4, zpool_zeroed));
  rec->tol = 1e-8;
  return rec;
}

// Kind 1 or kind 12: the SSCP swept on the design pivots and the record of that sweep.
void *swept(zdesctx *ctx, int32_t kind) {
  // A sweep leaves nodes for both kinds, so whichever of the two is asked for later is answered
  // here.
  if (zsscpnode *n = find(ctx, kind)) return n->data;
  auto *S = static_cast<double *>(zsscpget(ctx, zsscp_sscp, 0));
  if (S == nullptr) return nullptr;
  const zfitrec &fit = ctx->fitrec;
  const int64_t d = order(ctx), size = packed_size(d);
  zpool *scratch = qrn_host->hostpool;
  double *A = nullptr, *temporary = nullptr;
  zsscpnode *one = find(ctx, zsscp_swept);
  // Kind 1 without its record arises when a caller stored kind 1 itself. That matrix must stay as
  // given, so the record is made by sweeping a scratch copy of kind 0.
  if (one != nullptr) {  // only the record was asked for: sweep a copy that goes afterwards
    A = temporary = static_cast<double *>(alloc(scratch, size * 8, zpool_plain));
    std::memcpy(A, S, sizeof(double) * static_cast<size_t>(size));
  } else if (fit.fitflags & 0x01) {
    // Under this flag the cross-products are swept in place, which saves a second matrix. Renaming
    // the node keeps the list truthful: kind 0 is no longer there, and the next request for it
    // makes a new pass over the observations.
    find(ctx, zsscp_sscp)->kind = zsscp_swept;
    A = S;
  } else {
    A = static_cast<double *>(alloc(ctx->src->pool, size * 8, zpool_plain));
    std::memcpy(A, S, sizeof(double) * static_cast<size_t>(size));
    keep(ctx, zsscp_swept, A);
  }
  // Non-null only for a record created here. A record already in the list is returned as it
  // stands, and the sweep below gets null instead, so it does not write over it.
  zsingdep *made = nullptr;
  zsingdep *rec = nullptr;
  if (zsscpnode *n = find(ctx, zsscp_sing)) {
    rec = static_cast<zsingdep *>(n->data);
  } else {
    rec = made = new_record(ctx, d);
    keep(ctx, zsscp_sing, rec);
  }

  const int64_t ncol = fit.ncol;
  // One block holds three arrays: ncol tolerances, 2 * d doubles of working space and d status
  // bytes. The bytes come last so that the doubles stay aligned, and freeing tol frees them all.
  // With ncol 3 and d 4 that is 88 + 4 = 92 bytes.
  auto *tol = static_cast<double *>(alloc(scratch, (ncol + 2 * d) * 8 + d, zpool_plain));
  double *work = tol + ncol;
  auto *status = reinterpret_cast<char *>(work + 2 * d);
  // All tolerances are taken before the first sweep, because sweeping changes the diagonal they
  // are scaled from. A diagonal of 200 gives about 2.2e-7, and the cap of 1e-4 takes over above
  // roughly 90072. The floor is applied after the cap and can therefore raise a tolerance beyond
  // it.
  for (int64_t i = 0; i < ncol; ++i) {
    tol[i] = std::fmin(1e-4, 1.110223024625157e-9 * A[packed(i, i)]);
    if (fit.fitflags & 0x02) tol[i] = std::fmax(tol[i], fit.tolfloor);
  }
  std::memset(status, '0', static_cast<size_t>(d));
  // Only the design columns serve as pivots. The response rows are carried along, which is what
  // turns their block into the error cross-products and their design part into the estimates.
  for (int64_t i = 0; i < ncol; ++i) {
    // The sweep stands first in the condition because it has to run even when no new record is
    // being filled.
    if (zsingcol(A, static_cast<int32_t>(i), static_cast<int32_t>(d), status, work, tol[i], made) && made)
      made->swept[i] = 1;
  }
  scratch->free(scratch, tol, -1, 0);
  if (temporary != nullptr) scratch->free(scratch, temporary, -1, 0);
  // A temporary matrix is never handed out: it exists only if kind 1 was already listed, and a
  // request for kind 1 would then have returned at the top.
  return kind == zsscp_swept ? static_cast<void *>(A) : static_cast<void *>(rec);
}

// Kinds made by one computing routine from their source kind.
void *computed(zdesctx *ctx, int32_t kind, void *(*make)(zdesctx *)) {
  // The routine may itself call zsscpget and add its source kinds to the list first. A null result
  // is not kept, so a later request tries again.
  if (zsscpnode *n = find(ctx, kind)) return n->data;
  void *data = make(ctx);
  return data != nullptr ? keep(ctx, kind, data) : nullptr;
}

// Element by element, total minus error: 50 and 20 give 30. If the sweep was done in place and the
// total block is not yet cached, asking for it rebuilds kind 0 with another pass.
void *model_block(zdesctx *ctx) {
  if (zsscpnode *n = find(ctx, zsscp_model)) return n->data;
  auto *err = static_cast<const double *>(zsscpget(ctx, zsscp_err, 0));
  auto *tot = static_cast<const double *>(zsscpget(ctx, zsscp_tot, 0));
  if (err == nullptr || tot == nullptr) return nullptr;
  const int64_t n = packed_size(ctx->fitrec.ny);
  auto *M = static_cast<double *>(alloc(ctx->src->pool, n * 8, zpool_plain));
  for (int64_t k = 0; k < n; ++k) M[k] = tot[k] - err[k];
  return keep(ctx, zsscp_model, M);
}

void *cholinv(zdesctx *ctx) {
  if (zsscpnode *n = find(ctx, zsscp_cholinv)) return n->data;
  auto *root = static_cast<const double *>(zsscpget(ctx, zsscp_chol, 0));
  if (root == nullptr) return nullptr;
  // The elimination works on a new block, so the cached root stays usable as kind 4.
  return keep(ctx, zsscp_cholinv, zsscpcholinv(ctx, root));
}

// The cache takes ownership of the data and later frees it to the data source's pool, so it must
// have been allocated there. Storing the pointer already held must not release it, hence the
// comparison. Other kinds already derived from the replaced data are left as they are.
void *store(zdesctx *ctx, int32_t kind, void *data) {
  if (zsscpnode *n = find(ctx, kind)) {
    if (n->data != data) {
      release(ctx, kind, n->data);
      n->data = data;
    }
    return data;
  }
  return keep(ctx, kind, data);
}

void release_all(zdesctx *ctx) {
  zpool *pool = ctx->src->pool;
  auto *n = static_cast<zsscpnode *>(ctx->fitrec.cache);
  while (n != nullptr) {
    // The link is read before the node that holds it is freed.
    zsscpnode *next = n->next;
    release(ctx, n->kind, n->data);
    pool->free(pool, n, -1, 0);
    n = next;
  }
  // Without this reset the next request would walk freed nodes; with it, the list starts afresh.
  ctx->fitrec.cache = nullptr;
}

}  // namespace

extern "C" void *zsscpget(zdesctx *ctx, int32_t kind, int32_t a, ...) {
  const int32_t response = a < 0 ? 0 : a;
  switch (kind) {
    case zsscp_sscp: return computed(ctx, kind, &zsscpbld);
    case zsscp_swept:
    case zsscp_sing: return swept(ctx, kind);
    case zsscp_est: {
      if (response >= ctx->fitrec.ny && ctx->fitrec.ny > 0) return nullptr;  // no such response
      auto *est = static_cast<double *>(computed(ctx, kind, &zsscpest));
      // The whole set of estimates is cached once and the selector only moves the pointer:
      // response 2 with 5 columns starts 10 doubles in. The result is thus not a block that a
      // caller could free.
      return est != nullptr ? est + static_cast<int64_t>(response) * ctx->fitrec.ncol : nullptr;
    }
    case zsscp_free: release_all(ctx); return nullptr;
    case zsscp_chol: return computed(ctx, kind, &zsscpchol);
    case zsscp_cholinv: return cholinv(ctx);
    case zsscp_err:  // the block is the responses' together: the selector picks no part of it
      return computed(ctx, kind, &zsscperr);
    case zsscp_tot: return computed(ctx, kind, &zsscptot);
    case zsscp_model: return model_block(ctx);
    case zsscp_test: {
      va_list args;
      va_start(args, a);
      void *lrecord = va_arg(args, void *);
      const char *letters = va_arg(args, const char *);
      va_end(args);
      // The selector is passed on as given, not raised to 0, since a negative value here means all
      // responses.
      return zsscptest(ctx, lrecord, a, letters);
    }
    case zsscp_store: {
      va_list args;
      va_start(args, a);
      void *data = va_arg(args, void *);
      va_end(args);
      return store(ctx, a, data);
    }
    default: return nullptr;
  }
}
