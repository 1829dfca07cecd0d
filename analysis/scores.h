// Scores and weights of a BY group: one QRNVOUT record per QRNLREG record with PS, LPS and the
// inverse-probability weights, and the statistics of the All sample.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/support.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// 0, or 1 when a score from the data lies outside (0, 1) and the group is abandoned. Reads the
// score source, the fit and the usable entries, the weight kind, the reference of the weight
// clouds, CALIPER= and REGION='s extension; writes QRNVOUT through work's views, the All sample
// into `statvec` and the group's weight units, caliper and extension; QRNLREG is read for the
// last time.
int32_t qrn_compute_scores(const qrn_input *input, const qrn_model *model, const qrn_matchopts *match,
                           const qrn_support *support, const qrn_balance *balance, const qrn_weights *weights,
                           const qrn_graphs *graphs, qrn_work *work, qrn_statvec *statvec, qrn_group *group,
                           qrn_run *run);

// The logistic function, computed on the side where the exponential cannot overflow.
double qrn_logistic(double lps);

}  // extern "C"
