// The two top-N lists of a BY group (largest weights, units matched most often): values in
// descending order with the observation and ID values of the record that gave each.
#pragma once

#include <cstdint>

#include "state/input.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// Offers value for the treated (1) or control (0) list of weights->toplist, from the QRNVOUT
// record in work's view. It enters before the first smaller value; an equal value stays behind
// those already kept.
void qrn_top_list_insert(const qrn_input *input, const qrn_work *work, qrn_weights *weights, int32_t treated,
                         double value);

}  // extern "C"
