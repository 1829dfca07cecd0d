// PSInfo, the score's table of a BY group: it reads the treatment labels, the MATCH and weight
// options, the samples' statistics and the group's matching and strata, and writes the
// output's row slots.
#pragma once

#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

void qrn_table_psinfo(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                      const qrn_statvec *vec, const qrn_group *group, qrn_output *output);

}  // extern "C"
