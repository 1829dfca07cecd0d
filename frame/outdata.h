// The definition of the OUTPUT data set.
#pragma once

#include "state/state.h"

extern "C" {

// Decides the new variables of the OUTPUT statement, defines the data set (the kept input
// variables, then the new ones) and keeps the definition in outdef. Result: 0, or 1 when the
// host refuses the definition, a variable or the data set; the host has then said why.
int32_t qrn_define_outdata(qrn_state *state);

}  // extern "C"
