// The constructed-effect data pass: sizes every constructed effect of a design from the data
// (level unions, knots, polynomial statistics, lookup tables) before the columns are counted.
#pragma once

#include <cstdint>

#include "design/constructed/knots.h"
#include "design/record/desctx.h"

extern "C" {

// Percentile data of one call: one unsorted and one sorted work file per marked variable.
struct zpctdata {
  int32_t pstatus;  // last host status
  int32_t pcount;   // marked variables
  int32_t *pvars;   // per rank: the marked continuous entry
  int32_t *prank;   // per continuous entry: its rank, -1 unmarked
  void **pinfiles;
  void **psorted;
  double pnobs;  // observations written
  double pfreq;  // their truncated frequencies; 0 without a frequency variable
};

// 0 done; 3 no usable observation for percentile knots, or a knot failure; 4 a polynomial
// statistic cannot be formed; 5 a lookup table cannot be built. A work file that cannot be
// opened or written, or a failed sort, fails the step with 1020 after closing every file.
int32_t zcefdat(zdesctx *ctx);

// The percentile pass: marks, writes and sorts (0, or 3 when no observation counts).
int32_t zcefpctl(zdesctx *ctx, zpctdata *pct);
// Closes every work file of the percentile data (safe to call twice).
void zcefpctclose(zpctdata *pct);

// Lookup tables: the key combinations of every record in the design's lookups, then the cells
// of one lookup constructed effect (0, or 5 after its message).
void zceflkpkeys(zdesctx *ctx);
int32_t zceflkpcells(zdesctx *ctx, zcef *cef);

struct zceflkp;
// The key combinations of n lookup records in one pass.
void zceflev(zdesctx *ctx, int32_t n, void **lookups);
// The cells of one lookup record: 0, or 5 after its message; with set1 given the duplicate and
// empty-table messages name both data sets.
int32_t zceflkpfill(zdesctx *ctx, zceflkp *lookup, int32_t namelen, const char *name, void *set1, void *set2);

// The absolute host variable number of the continuous variable of the model's effects with
// this name (its entry in *entry when given); -1 none though some were compared, 0 nothing to
// compare or an empty name.
int32_t zeffvarfind(const zdesinfo *design, const char *name, int32_t namelen, int32_t *entry);

}  // extern "C"
