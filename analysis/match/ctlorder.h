// The controls in the order of their EXACT= group, then their score: a treated unit's allowed
// pairs lie in one stretch of it, its caliper window within its group.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/match.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

struct qrn_ctlorder {
  int32_t *order = nullptr;  // control indices
  double *ps = nullptr;      // their scores, in that order
  int32_t n = 0;
};

// False after a memory failure (the host's message).
bool qrn_ctlorder_open(const qrn_group *group, qrn_run *run, qrn_ctlorder *order);
void qrn_ctlorder_close(qrn_run *run, qrn_ctlorder *order);
// The positions [first, last] in the order of the controls in the treated unit's group (the
// treated view) and caliper window; false when there are none.
bool qrn_ctlorder_window(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work,
                         const qrn_ctlorder *order, int32_t *first, int32_t *last);

}  // extern "C"
