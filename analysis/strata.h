// The propensity-score strata of a BY group (STRATA): their boundaries, counts and score ranges
// into the STRATA record, each used record's stratum into QRNVOUT.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/run.h"
#include "state/stratify.h"
#include "state/work.h"

extern "C" {

// Sets group->strataformed; 1 with group->strata cleared when the strata cannot be formed (a
// warning, or the host's message when the rewrite's buffer cannot be had). QRNVOUT is in
// ascending score order.
int32_t qrn_form_strata(qrn_stratify *stratify, qrn_work *work, qrn_group *group, qrn_run *run);

}  // extern "C"
