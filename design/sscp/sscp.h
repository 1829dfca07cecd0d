// The cross-products record's matrices: the weighted sums of squares and cross-products of the
// design columns and the responses, and what a linear fit derives from them, each computed on
// the first request through zsscpget and kept in the record's cache list.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "design/sscp/singcol.h"

extern "C" {

// What zsscpget is asked for; d = ncol + ny, matrices packed lower triangles.
enum zsscpkind : int32_t {
  zsscp_sscp = 0,     // d x d, from a pass over the observations
  zsscp_swept = 1,    // kind 0 swept on the design pivots
  zsscp_est = 2,      // ny blocks of ncol estimates
  zsscp_free = 3,     // releases every node and its data
  zsscp_chol = 4,     // Cholesky root of kind 0
  zsscp_cholinv = 5,  // the root with its design pivots eliminated
  zsscp_err = 6,      // response block of kind 1, ny x ny
  zsscp_tot = 7,      // response block of kind 0
  zsscp_model = 8,    // kind 7 minus kind 6
  zsscp_test = 9,     // test of a linear hypothesis, not kept
  zsscp_store = 10,   // keeps caller data under a kind
  zsscp_sing = 12,    // zsingdep of the sweep, made with kind 1
};

// One node of the cache list, zero-filled from the data source's pool.
struct zsscpnode {
  int32_t kind;
  void *data;
  zsscpnode *next;
};

// The hypothesis of a test: q rows of L, each with one double per design column.
struct zsscplrec {
  int32_t reserved;
  int32_t q;
  const double *L;
};

// What a test gives, each part only when its option letter asks: d the rank, s the hypothesis
// cross-products (packed e x e), e the estimates L b (e blocks of q), v a copy of L G L'.
struct zsscptestres {
  double *hyp;
  int32_t rank;
  int32_t ncol;
  double *est;
  double *var;
};

// The data of the kind, computed and kept on first use; null when it cannot be made. a selects
// a response of kind 2 (below 0 counts as 0), is the kind kind 10 stores under; kind 10 takes
// the data as its fourth argument. Kind 9 takes a as the response tested (below 0: all), then
// the L record and the option letters, and keeps nothing.
void *zsscpget(zdesctx *ctx, int32_t kind, int32_t a, ...);

// Registers the six computing entries of the record; 0.
int32_t zsscpinit(zfitrec *record);

// Computing entries: the new data of their kind.
void *zsscpbld(zdesctx *ctx);
void *zsscpchol(zdesctx *ctx);
void *zsscpest(zdesctx *ctx);
void *zsscperr(zdesctx *ctx);
void *zsscptot(zdesctx *ctx);
void *zsscptest(zdesctx *ctx, void *lrecord, int32_t response, const char *letters);

// Adds the current observation (its design row, then n extra values) with weight wgt to the
// packed matrix A of order ncols + n: 1, or 0 when a full-rank row holds a missing value or the
// weight is missing or 0. Without full rank one element per pair of effects, always 1.
int32_t zsscpadd(zdesctx *ctx, double *A, double wgt, int32_t n, const double *extra);

// Non-zero when a packed matrix of order d is too large to be addressed.
int32_t zsscpbig(int64_t d);
// Ends the step (172/405, code 1012) when zsscpbig(d).
void zsscpguard(int64_t d);

}  // extern "C"
