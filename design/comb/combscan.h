// The observed level-combination scan of a design that is not full rank: one pass over the
// data collecting, for every effect with CLASS members, the level combinations of the usable
// observations in ascending key order (the effect's nused and usedtab).
#pragma once

#include "design/record/desctx.h"

extern "C" {

// Fills nused and usedtab of every effect with CLASS members; the others keep theirs.
void zcombscan(zdesctx *ctx);

}  // extern "C"
