// The note that follows "no match set could be formed" when a caliper was given.
#pragma once

#include "state/state.h"

extern "C" {

// When no pair lies within the caliper, gives the caliper and the smallest distance, on the
// caliper's scale, between a treated unit of the support region and a control, so that the log
// shows how far the caliper is from allowing a match. Reads QRNTREAT from its start; needs the
// controls' sorted scores.
void qrn_note_caliper_miss(qrn_state *state);

}  // extern "C"
