// The counts that size the work-file records, as option processing leaves them in the state,
// and the QRNLREG view, which is laid out again for every BY group because the design width
// follows the group's levels.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

void qrn_record_counts(const qrn_state *state, qrn_reccounts *counts);

// Lays out state->lregview for a design of designwidth columns; the record buffer of an
// earlier group is kept when it is long enough. 0, or 1 when no buffer could be had.
int32_t qrn_lreg_view(qrn_state *state, int32_t designwidth);

}  // extern "C"
