// The per-stratum statistics of both groups, once the strata are formed: counts, means,
// variances, ranges and indicator shares, the SDs of the assessed values, the stratum weights
// and the value ranges of the strata plots, into the statistics vector's sample statistics.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// Always 0. QRNVOUT's records carry their stratum; its view's buffer is read into.
int32_t qrn_strata_stats(const qrn_balance *balance, const qrn_weights *weights, const qrn_group *group, qrn_work *work,
                         qrn_statvec *statvec);

}  // extern "C"
