// The read phase of a BY group: each observation moved into the work record's bound fields,
// its FREQ and WEIGHT checked, used or excluded, with one QRNSKIP record for every observation
// read and one QRNDATA record for every used one.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// 0, or 1 when a work file's block buffer cannot be had or the group passes 32-bit counts
// (status 112 in `run`). Reads the input data set, the variables and the display lists; writes
// QRNSKIP and QRNDATA through work's view, and the group's counts, numeric ranges and the
// assess-only variables it leaves out.
int32_t qrn_read_data(const qrn_input *input, const qrn_model *model, const qrn_balance *balance,
                      const qrn_weights *weights, const qrn_statvec *statvec, qrn_work *work, qrn_group *group,
                      qrn_run *run);

}  // extern "C"
