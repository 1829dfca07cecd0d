// The controls in the order of their EXACT= group, then their score: a treated unit's allowed
// pairs lie in one stretch of it, its caliper window within its group.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

struct qrn_ctlorder {
  int32_t *order = nullptr;  // control indices
  double *ps = nullptr;      // their scores, in that order
  int32_t n = 0;
};

// False after a memory failure (the host's message).
bool qrn_ctlorder_open(qrn_state *state, qrn_ctlorder *order);
void qrn_ctlorder_close(qrn_state *state, qrn_ctlorder *order);
// The positions [first, last] in the order of the controls in the treated unit's group (the
// treated view) and caliper window; false when there are none.
bool qrn_ctlorder_window(qrn_state *state, const qrn_ctlorder *order, int32_t *first, int32_t *last);

}  // extern "C"
