// Blocks of the run's first pool and the run's severity, from the run record alone.
#pragma once

#include <cstdint>

#include "state/run.h"

extern "C" {

// A zero-filled block; the step fails with 1016 when there is no memory. A count of 0 gives
// null.
void *qrn_run_alloc(qrn_run *run, int64_t count, int64_t size);
int32_t *qrn_run_ints(qrn_run *run, int32_t count);
double *qrn_run_doubles(qrn_run *run, int32_t count);

// Raises the status to at least 4 after a warning.
void qrn_run_warned(qrn_run *run);

}  // extern "C"
