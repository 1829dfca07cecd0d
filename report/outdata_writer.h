// The output data set of a BY group: it reads the input data set again with the OUTPUT options
// and the group's used records, reads the scored records from the work files and empties them,
// writes the output data set's new variables through the output record, and takes its block
// buffer from the run's second pool (the run's status when it cannot be had).
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

// One output observation per input observation of the group; 0, or 1 when the block buffer
// cannot be had.
int32_t qrn_write_outdata(const qrn_input *input, const qrn_group *group, qrn_work *work, qrn_output *output,
                          qrn_run *run, int32_t matched, int32_t strata);

}  // extern "C"
