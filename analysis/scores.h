// Scores and weights of a BY group: one QRNVOUT record per QRNLREG record with PS, LPS and the
// inverse-probability weights, and the statistics of the All sample.
#pragma once

#include <cstdint>

#include "state/scoreslots.h"
#include "state/state.h"

extern "C" {

// 0, or 1 when a score from the data lies outside (0, 1) and the group is abandoned.
int32_t qrn_compute_scores(qrn_state *state);

// The logistic function, computed on the side where the exponential cannot overflow.
double qrn_logistic(double lps);

}  // extern "C"
