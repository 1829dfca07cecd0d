// Where the scores stand in the statistics vector of a BY group, for the phases and the
// writers alike.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// The statistic slots of the scores: after the covariates.
inline int32_t qrn_ps_slot(const qrn_state *s) { return s->statvec.veclen - 2; }
inline int32_t qrn_lps_slot(const qrn_state *s) { return s->statvec.veclen - 1; }

}  // extern "C"
