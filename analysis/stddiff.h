// The mean and standardized differences of every assessed variable and two-level CLASS
// indicator in the samples of a BY group, and the axis limit of the std-diff plot.
#pragma once

#include "state/balance.h"
#include "state/group.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

// Into the samples' blocks of the statistics vector; the axis limit goes to samp.sdiff_axis.
void qrn_std_diffs(const qrn_balance *balance, const qrn_weights *weights, const qrn_group *group,
                   qrn_statvec *statvec);

}  // extern "C"
