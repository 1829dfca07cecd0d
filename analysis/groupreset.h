// The group reset: every per-group field and accumulator fresh before a BY group is read.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/model.h"
#include "state/statvec.h"
#include "state/stratify.h"
#include "state/streams.h"
#include "state/weights.h"

extern "C" {

// Always 0. The group's flags and working copies from the options (strata, matching), the
// ORDER=RANDOM and cloud streams from their seeds, the statistics vector's accumulators and
// the top-N lists cleared.
int32_t qrn_reset_group(const qrn_input *input, const qrn_model *model, const qrn_matchopts *match,
                        const qrn_balance *balance, const qrn_stratify *stratify, qrn_streams *streams,
                        qrn_graphs *graphs, qrn_weights *weights, qrn_statvec *statvec, qrn_group *group);

}  // extern "C"
