// The note that follows "no match set could be formed" when a caliper was given.
#pragma once

#include "state/group.h"
#include "state/match.h"
#include "state/streams.h"
#include "state/work.h"

extern "C" {

// When no pair lies within the caliper, gives the caliper and the smallest distance, on the
// caliper's scale, between a treated unit of the support region and a control, so that the log
// shows how far the caliper is from allowing a match. Reads QRNTREAT from its start; needs the
// controls' sorted scores.
void qrn_note_caliper_miss(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                           qrn_work *work);

}  // extern "C"
