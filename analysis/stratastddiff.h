// The per-stratum mean and standardized differences of the values the strata balance covers,
// their Weighted combination over the strata, and the axis limit of the strata std-diff plot.
#pragma once

#include "state/balance.h"
#include "state/group.h"
#include "state/output.h"
#include "state/statvec.h"

extern "C" {

// Into the statistics vector's strata arrays and Weighted block; the axis limit goes to
// samp.str_sdiff_axis. The output record says whether the table shows its own SD column.
void qrn_strata_std_diffs(const qrn_balance *balance, const qrn_group *group, const qrn_output *output,
                          qrn_statvec *statvec);

}  // extern "C"
