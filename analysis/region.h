// The region of common support of a BY group: the bounds on the PS scale, each QRNVOUT
// record's status, and the Region and Weighted samples; it also feeds the largest weights.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/support.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// 0, or 1 when the region is empty or too narrow and the group is abandoned (status 112 in
// `run`). Reads REGION= and the group's All sample, scores and usable entries; writes the
// group's region, the Region and Weighted samples into `statvec`, each QRNVOUT record's status
// through work's view, and the largest weights into weights->toplist.
int32_t qrn_find_region(const qrn_support *support, const qrn_input *input, const qrn_balance *balance, qrn_work *work,
                        qrn_weights *weights, qrn_statvec *statvec, qrn_group *group, qrn_run *run);

}  // extern "C"
