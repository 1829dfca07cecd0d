// Pieces of the cross-products cache shared between its files.
#pragma once

#include "design/record/desctx.h"

// The Cholesky root with its first ncol pivots eliminated (a new block).
double *zsscpcholinv(zdesctx *ctx, const double *root);
