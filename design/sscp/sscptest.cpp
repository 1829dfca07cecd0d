// The test of a linear hypothesis L b = 0 on the swept matrix and its estimates: L G L', its
// generalised inverse, the estimates L b and the hypothesis cross-products, as the option
// letters ask.
#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "design/sscp/sscp.h"
#include "host/failure.h"
#include "numeric/kernels.h"

namespace {

double *doubles(zpool *pool, int64_t n, uint32_t flags) {
  auto *b = static_cast<double *>(pool->alloc(pool, (n > 0 ? n : 1) * 8, flags));
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// Null letters count as no options at all.
bool has(const char *letters, char c) { return letters != nullptr && std::strchr(letters, c) != nullptr; }

}  // namespace

extern "C" void *zsscptest(zdesctx *ctx, void *lrecord, int32_t a, const char *letters) {
  const auto *G = static_cast<const double *>(zsscpget(ctx, zsscp_swept, 0));
  const auto *lr = static_cast<const zsscplrec *>(lrecord);
  if (G == nullptr || lr == nullptr || lr->q <= 0 || lr->L == nullptr) return nullptr;
  const zfitrec &fit = ctx->fitrec;
  const int32_t q = lr->q, ncol = fit.ncol;
  // The number of responses tested, and so the order of the hypothesis matrix: all of them for a
  // negative selector, otherwise one.
  const int32_t e = a < 0 ? fit.ny : 1;
  const int64_t qq = static_cast<int64_t>(q) * (q + 1) / 2;
  zpool *pool = ctx->src->pool;
  zpool *scratch = qrn_host->hostpool;
  // Zero-filled, so parts whose letter is absent stay null or 0.
  auto *res = static_cast<zsscptestres *>(pool->alloc(pool, sizeof(zsscptestres), zpool_zeroed));
  if (res == nullptr) qvfail(qvrc_nomem, 0);

  // L's rows are read against the design block of the swept matrix, ncol columns each.
  double *V = doubles(scratch, qq + ncol + q + 2 * static_cast<int64_t>(q), zpool_plain);
  // V, work, tol and status share one scratch block. work must hold the larger of ncol and q,
  // because it serves both quadratic forms below. With q 2 and ncol 5, V takes 3 doubles, work 5,
  // tol 2 and status 2 bytes, within the 14 doubles allocated.
  double *work = V + qq;
  double *tol = work + (ncol > q ? ncol : q);
  auto *status = reinterpret_cast<char *>(tol + q);
  // Packed lower storage puts the leading ncol rows first, so G can be passed whole and its
  // response rows are simply not reached.
  zquadform(G, ncol, lr->L, q, V, work, 0);
  const int64_t eq = static_cast<int64_t>(e) * q;
  if (has(letters, 'e')) res->ncol = static_cast<int32_t>(eq);
  if (has(letters, 'v')) {
    res->ncol = static_cast<int32_t>(eq);
    res->var = doubles(pool, eq * (eq + 1) / 2, zpool_zeroed);
    // L G L' has to be copied now, as the sweeps below replace V by its generalised inverse.
    std::memcpy(res->var, V, sizeof(double) * static_cast<size_t>(qq));
  }

  for (int32_t j = 0; j < q; ++j)
    tol[j] = std::fmin(1e-4, 1.110223024625157e-9 * V[static_cast<int64_t>(j) * (j + 1) / 2 + j]);
  std::memset(status, '0', static_cast<size_t>(q));
  int32_t rank = 0;
  for (int32_t j = 0; j < q; ++j) {
    // The status byte tells whether the pivot was accepted. Each accepted pivot adds one to the
    // rank; a redundant row of L is rejected and adds nothing.
    qvsweep(V, j, q, status, work, tol[j]);
    if (status[j] == '1') {
      ++rank;
      continue;
    }
    // The row and column of a rejected pivot are cleared so that it contributes nothing to the
    // later sweeps or to the quadratic form. Swapping the indices keeps to the stored triangle:
    // for q 3 and j 1 the elements cleared are 1, 2 and 4.
    for (int32_t i = 0; i < q; ++i) {
      const int64_t r = i > j ? i : j, c = i > j ? j : i;
      V[r * (r + 1) / 2 + c] = 0.0;
    }
  }

  double *h = doubles(scratch, eq, zpool_plain);
  // Row k of h holds the q values of L b for one response. Without estimates the row is zero.
  for (int32_t k = 0; k < e; ++k) {
    const auto *est = static_cast<const double *>(zsscpget(ctx, zsscp_est, a < 0 ? k : a));
    for (int32_t j = 0; j < q; ++j)
      h[static_cast<int64_t>(k) * q + j] =
          est != nullptr ? zddot(lr->L + static_cast<int64_t>(j) * ncol, est, ncol) : 0.0;
  }
  if (has(letters, 'd')) res->rank = rank;
  if (has(letters, 's')) {
    res->hyp = doubles(pool, static_cast<int64_t>(e) * (e + 1) / 2, zpool_zeroed);
    // V is the generalised inverse by now, so this gives h V h', one row and column per response
    // tested.
    zquadform(V, q, h, e, res->hyp, work, 0);
  }
  if (has(letters, 'e')) {
    res->ncol = q;
    res->est = doubles(pool, eq, zpool_plain);
    std::memcpy(res->est, h, sizeof(double) * static_cast<size_t>(eq));
  }
  scratch->free(scratch, h, -1, 0);
  // This also frees work, tol and status, so it must follow their last use.
  scratch->free(scratch, V, -1, 0);
  return res;
}
