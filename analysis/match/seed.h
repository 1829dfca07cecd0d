// A matching of the largest size the caliper windows allow, found without a solver: each
// treated unit may take the controls of one stretch of the controls ordered by group and score
// (ctlorder.h), and over such stretches the sweep that gives each control, in order, to
// the waiting treated unit whose stretch ends first is a largest matching (K copies of a unit
// take K controls). Pairs the pair distance turns away at a caliper's edge are not checked
// here; the seed only starts the optimal matching near a matching of the right size.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/match.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

// seed gets n_t x k entries: the controls given to treated unit i at i x k, -1 for none. rows:
// the treated records, laid out as the work records' treated view; the windows are found on
// `threads` threads. False after a memory failure.
bool qrn_cardinality_seed(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work, qrn_run *run,
                          uint8_t *rows, int32_t threads, int64_t k, int32_t *seed);

}  // extern "C"
