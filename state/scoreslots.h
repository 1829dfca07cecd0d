// Where the scores stand in the statistics vector of a BY group, for the phases and the
// writers alike.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "state/vecslots.h"

extern "C" {

// The statistic slots of the scores, from the state (state/vecslots.h from the vector alone).
inline int32_t qrn_ps_slot(const qrn_state *s) { return qrn_vec_ps_slot(&s->statvec); }
inline int32_t qrn_lps_slot(const qrn_state *s) { return qrn_vec_lps_slot(&s->statvec); }

}  // extern "C"
