// Each treated unit's stretch of the controls in the order of ctlorder.h (its EXACT= group and
// caliper window) for records already in memory, split over the host's workers: a unit's window
// reads its own record and the controls alone, so each thread writes the entries of its own
// units and the windows are the same on any number of threads.
#pragma once

#include <cstdint>

#include "analysis/match/ctlorder.h"
#include "state/group.h"
#include "state/match.h"
#include "state/work.h"

extern "C" {

// For unit j of rows[0 .. n) (records laid out as the work records' treated view): first[j] and
// last[j], positions in o's order, or first[j] = -1 for a unit outside the region or with no
// control in its window. False after a memory failure (the host's message).
bool qrn_ctlorder_windows(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work,
                          const qrn_ctlorder *o, uint8_t *rows, int32_t n, int32_t threads, int32_t *first,
                          int32_t *last);

}  // extern "C"
