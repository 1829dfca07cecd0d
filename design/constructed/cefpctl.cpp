// The percentile pass of the constructed-effect data pass: the values of every variable that
// takes percentile knots go to a work file of their own in one read of the data, and the host
// sorts each file. The files stay open for the knot placement; zcefpctclose ends them.
#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/hostsort.h"
#include "base/pools.h"
#include "base/services.h"
#include "design/constructed/cefdat.h"
#include "design/constructed/cefopt.h"
#include "design/step/obslev.h"
#include "host/failure.h"
#include "host/missing.h"
#include "host/sort.h"

namespace {

// Never hands back null after a normal return: a failed request goes to qvfail, so callers use the
// result without a test.
void *block(zpool *pool, int64_t size, uint32_t flags) {
  void *b = zpoolget(pool, size, flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// Only the effect marked ceffirst qualifies. It speaks for its whole statement, so the statement's
// variables are looked at once.
bool takes_percentiles(const zcef &c) {
  return c.kind == zcef_spline && c.ceffirst && c.nstmtvars > 0 && c.opts != nullptr &&
         c.opts->splknotmeth == zknot_pctl;
}

// The failure path: every file closed and the scratch freed before the step fails.
void file_failure(zpctdata *pct, int32_t status) {
  zcefpctclose(pct);
  qvmsgrc(nullptr, status);
  qvfail(qvrc_dsfail, 0);
}

// The status is stored even when it is zero, so pstatus holds the result of the latest file
// operation.
void check(zpctdata *pct, int32_t status) {
  pct->pstatus = status;
  if (status != 0) file_failure(pct, status);
}

// Sorts one variable's file by value into its partner file. Both kinds of record have the value in
// bytes 0 to 7, so one key serves, and a frequency in bytes 8 to 15 moves with its value.
void sort_file(zpctdata *pct, int32_t rank, int32_t reclen) {
  const int64_t n = static_cast<int64_t>(pct->pnobs);
  // The buffer holds at most 10000 records. With 25000 records of 16 bytes it takes 160000 bytes.
  const int64_t held = n < 10000 ? n : 10000;
  zpool *scratch = qrn_host->hostpool;
  void *buffer = block(scratch, held * reclen, zpool_plain);
  zsortinput input{pct->pinfiles[rank], reclen, 0, n, buffer};
  const zsortfld key{0, 8, zsortfld_double, zsortfld_ascending, 0};
  zsortreq req = zsortstandard(&input, pct->psorted[rank], &key, 1);
  qvufreset(pct->pinfiles[rank], qvuf_rewind);
  qvufreset(pct->psorted[rank], qvuf_rewind);
  const int32_t rc = zhostrun(&req);
  // The buffer goes back before the status is checked, because a bad status leaves through the
  // failure path.
  scratch->free(scratch, buffer, held * reclen, 0);
  check(pct, rc);
}

}  // namespace

extern "C" {

// Can be called at any stage: missing arrays end it at once, unopened entries are skipped, and
// closed ones become null, so a second call closes nothing twice.
void zcefpctclose(zpctdata *pct) {
  if (pct->pinfiles == nullptr || pct->psorted == nullptr) return;
  for (int32_t r = 0; r < pct->pcount; ++r) {
    for (void **f : {&pct->pinfiles[r], &pct->psorted[r]}) {
      if (*f != nullptr) qvufclose(*f, 1);
      *f = nullptr;
    }
  }
}

// Returns 0 when the files are sorted or no variable needs them, and 3 when no observation was
// kept. The counts in pct are added to, so they must be zero on entry.
int32_t zcefpctl(zdesctx *ctx, zpctdata *pct) {
  zdesinfo *d = ctx->design;
  zpool *pool = ctx->src->pool;
  pct->prank = static_cast<int32_t *>(block(pool, 4 * int64_t{d->nvars > 0 ? d->nvars : 1}, zpool_plain));
  // A prank entry is -1 for a variable without a file and 0 for a marked one, until the ranks are
  // given out below.
  for (int32_t v = 0; v < d->nvars; ++v) pct->prank[v] = -1;
  for (int32_t k = 0; k < d->ncef; ++k) {
    const zcef &c = d->cefs[k];
    if (!takes_percentiles(c)) continue;
    // Marking instead of counting here means that a variable named by several effects still gets
    // one file.
    for (int32_t i = 0; i < c.nstmtvars && i < c.nnum; ++i) pct->prank[c.num[i]] = 0;
  }
  for (int32_t v = 0; v < d->nvars; ++v) pct->pcount += pct->prank[v] == 0 ? 1 : 0;
  if (pct->pcount == 0) return 0;

  pct->pvars = static_cast<int32_t *>(block(pool, 4 * int64_t{pct->pcount}, zpool_plain));
  // Zeroed arrays let zcefpctclose tell opened files from unopened ones if an open fails halfway.
  pct->pinfiles = static_cast<void **>(block(pool, 8 * int64_t{pct->pcount}, zpool_zeroed));
  pct->psorted = static_cast<void **>(block(pool, 8 * int64_t{pct->pcount}, zpool_zeroed));
  int32_t rank = 0;
  // Marks become ranks in variable order. With variables 1 and 3 of 5 marked, prank ends as -1, 0,
  // -1, 1, -1 and pvars as 1, 3.
  for (int32_t v = 0; v < d->nvars; ++v) {
    if (pct->prank[v] != 0) continue;
    pct->prank[v] = rank;
    pct->pvars[rank++] = v;
  }
  for (int32_t r = 0; r < pct->pcount; ++r) {
    check(pct, qvufopen(&pct->pinfiles[r], nullptr));
    check(pct, qvufopen(&pct->psorted[r], nullptr));
  }

  const bool weighted = ctx->wgtvars != nullptr && ctx->nwgt > 0;
  const bool freq = ctx->freqvar != nullptr;
  // Without a frequency variable only the first double of each record is written.
  const int32_t reclen = freq ? 16 : 8;
  ctx->rewind(ctx);
  while (ctx->next(ctx) != 0) {
    double w = 1, f = 1;
    if (zobslev(ctx, nullptr, &w, &f) != 0) continue;
    if (weighted && (is_missing(w) || !(w > 0))) continue;
    // Frequencies count as whole numbers: 2.9 counts as 2, and 0.7 becomes 0 and drops the
    // observation.
    if (freq && (is_missing(f) || !(std::floor(f) > 0))) continue;
    const double whole = freq ? std::floor(f) : 0;
    pct->pnobs += 1;
    pct->pfreq += whole;
    // Each kept observation adds one record to every file, missing values included. That is why
    // sort_file can use pnobs as the record count of any of them.
    for (int32_t r = 0; r < pct->pcount; ++r) {
      const double rec[2] = {ctx->contvals[pct->pvars[r]], whole};
      check(pct, qvufwrite(pct->pinfiles[r], rec, reclen));
    }
  }
  if (pct->pnobs == 0) return 3;
  for (int32_t r = 0; r < pct->pcount; ++r) sort_file(pct, r, reclen);
  return 0;
}

}  // extern "C"
