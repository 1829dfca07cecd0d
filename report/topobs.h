// LargestWgtObs and MatchMostObs, the top lists of a BY group. Each reads the treatment labels
// and the ID count of the input, and fills the ID slots of the weights record, which the
// tables' ID columns show, and the output's row slots.
#pragma once

#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/weights.h"

extern "C" {

// The largest weights, scaled by the group's weight scales.
void qrn_table_largestwgt(const qrn_input *input, const qrn_group *group, qrn_weights *weights, qrn_output *output);
// The controls matched most often; the method says which sides have columns.
void qrn_table_matchmost(const qrn_input *input, const qrn_matchopts *match, qrn_weights *weights, qrn_output *output);

}  // extern "C"
