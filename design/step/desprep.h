// The model-data preparation pass: completes a design record for one data set before any
// design row is made.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// 0 ready; 1 a CLASS variable without levels or a continuous variable without a value (unless
// incomplete observations are kept); 2 a reference level given by value is no level (172/394);
// 6 the constructed-effect data pass failed.
int32_t zdesprep(zdesctx *ctx);

// The levelization step of the pass: levels, ranges and the reference checks. 0, or 2 when a
// reference value matches no level.
int32_t zdesprep_levels(zdesctx *ctx);

}  // extern "C"
