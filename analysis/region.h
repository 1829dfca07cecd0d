// The region of common support of a BY group: the bounds on the PS scale, each QRNVOUT
// record's status, and the Region and Weighted samples; it also feeds the largest weights.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// 0, or 1 when the region is empty or too narrow and the group is abandoned.
int32_t qrn_find_region(qrn_state *state);

}  // extern "C"
