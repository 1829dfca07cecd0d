// Locations and scales of a standardised polynomial's variables, from the data's sums or
// from the design's ranges.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// Fills the polynomial record's locations and scales by its method: 1 or 2 from the sums of
// polystd1 or polystd2, 3 from each variable's centre and half-range. 0 done; 4 after message
// 174/70 (no weight for the means) or 174/71 (fewer than two observations for the scales).
int32_t zpolstd(zdesinfo *design, zcef *cef);

}  // extern "C"
