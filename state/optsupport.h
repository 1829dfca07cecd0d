// The helpers of option processing over the procedure state: pool blocks that fail the step
// when memory runs out, a warning's severity and variable names. What needs no record of the
// state (statement slots and flags, list searches, message places) is in state/optnodes.h.
#pragma once

#include <cstdint>

#include "state/optnodes.h"
#include "state/state.h"

extern "C" {

// A zero-filled block of the run's first pool; the step fails with 1016 when there is no
// memory. A count of 0 gives null (state/runpool.h from the run record alone).
void *qrn_alloc(qrn_state *state, int64_t count, int64_t size);
int32_t *qrn_ints(qrn_state *state, int32_t count);
double *qrn_doubles(qrn_state *state, int32_t count);
// A copy of a list of variable numbers.
int32_t *qrn_copylist(qrn_state *state, const int32_t *list, int32_t count);

// Raises the status to at least 4 after a warning (state/runpool.h from the run record).
void qrn_warned(qrn_state *state);

// A variable's host descriptor (null when there is none), its name and its name's length
// (state/inputvars.h from the input record alone).
qvvardesc *qrn_desc(const qrn_state *state, int32_t varnum);
const char *qrn_varname(const qrn_state *state, int32_t varnum, int32_t *length);

}  // extern "C"
