// The runner of the host sort service. A sort request carries the service's own standard
// routines; the service reaches them through host-callable entries that the runner makes in
// the module's name and releases again, so every sort goes through zhostrun.
//
#pragma once

#include <cstdint>

#include "host/sort.h"

extern "C" {

// Prepares the entries of the request, runs the host sort and releases the entries. Result:
// 0, or the negative host status word of a failed sort (also left in the request's status).
int32_t zhostrun(zsortreq *request);

// The trampoline the service starts through entry A: calls the saved routine A with the four
// arguments as received, then makes the entries of the exits. body is the request plus 32.
int32_t zhostcb(void *body, void *a, void *b, void *c);

}  // extern "C"

// A request for the host's standard sort of `input` into `output` on the keys: the service's
// own driver routines and exits, as every sort of the procedure uses them.
zsortreq zsortstandard(zsortinput *input, void *output, const zsortfld *keys, int32_t nkeys);
