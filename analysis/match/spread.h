// With K above 1, treated units of the same score and EXACT= class can share their controls
// in many ways of the same total distance: the solver's choice among them would decide how
// many of them are matched. The pairs are dealt out among such units as evenly as K allows,
// each keeping its own controls first, so that as many of them as can be are matched, whatever
// optimum the solver gave.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/match.h"
#include "state/work.h"

extern "C" {

// Pair j joins treated unit trt[j] (position in QRNTREAT, ascending score) to its control;
// trt is changed in place. Only for the PS and LPS distances, where equal scores are equal
// distances to every control.
void qrn_spread_ties(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, int64_t k, int32_t *trt,
                     int64_t n);

}  // extern "C"
