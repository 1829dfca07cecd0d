// StrataInfo, the table of the run's strata: it reads the strata's counts and limits and the
// stratum weights of the samples' statistics, and writes the output's row slots.
#pragma once

#include "state/output.h"
#include "state/statvec.h"
#include "state/stratify.h"

extern "C" {

void qrn_table_stratainfo(const qrn_stratify *strata, const qrn_statvec *vec, qrn_output *output);

}  // extern "C"
