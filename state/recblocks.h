// The block reads, writes and rewrites of state/blockread.h with the procedure state's run
// record, for the phases that still take the state.
#pragma once

#include <cstdint>

#include "state/blockread.h"
#include "state/state.h"

extern "C" {

// qrn_blockread_open and qrn_blockread_close with the state's run record.
int32_t qrn_recblocks_open(qrn_state *state, qrn_recblocks *r, void *file, uint32_t length, int32_t nrecords);
void qrn_recblocks_close(qrn_state *state, qrn_recblocks *r);

// qrn_blockwrite_open / _close and qrn_blockrewrite_open / _close with the state's run record.
int32_t qrn_recwriter_open(qrn_state *state, qrn_recwriter *w, void *file, uint32_t length);
void qrn_recwriter_close(qrn_state *state, qrn_recwriter *w);
int32_t qrn_recrewriter_open(qrn_state *state, qrn_recrewriter *w, void *file, uint32_t length);
void qrn_recrewriter_close(qrn_state *state, qrn_recrewriter *w);

}  // extern "C"
