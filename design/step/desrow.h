// The design row of the current observation: one double per design column, the columns of
// each model effect side by side from its first column. zobslev must have left the context's
// numeric values, level indexes and per-effect values for this observation.
//
// An effect's columns are C1 (x) ... (x) Ck (x) N (x) X1 (x) ... (x) Xm, times the product p
// of its continuous members: the constructed members' values, the indicator of the nesting
// combination, the coding rows of the crossed members; the last factor varies fastest.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// values, levels: the caller's arrays to copy into the context first, or null.
void zdesrow(zdesctx *ctx, const double *values, const int32_t *levels, double *row);

// The CLASS-and-continuous part of effect e at out (the row at its first column); the caller
// has zeroed the effect's columns.
void zeffrow(zdesctx *ctx, int32_t e, double *out);

// The columns of effect e alone, its constructed members evaluated here.
void zeffdes(zdesctx *ctx, int32_t e, double *row);

// The columns of effects e .. e + n - 1 (n == 0: e and the effects after it that repeat its
// members); returns the number of columns written.
int32_t zeffrun(zdesctx *ctx, int32_t e, int32_t n, double *row);

}  // extern "C"
