// The block rewrites of state/blockread.h with the procedure state's run record, for matching,
// which still takes the state.
#pragma once

#include <cstdint>

#include "state/blockread.h"
#include "state/state.h"

extern "C" {

// qrn_blockrewrite_open / _close with the state's run record.
int32_t qrn_recrewriter_open(qrn_state *state, qrn_recrewriter *w, void *file, uint32_t length);
void qrn_recrewriter_close(qrn_state *state, qrn_recrewriter *w);

}  // extern "C"
