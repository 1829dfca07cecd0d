// The matching of a BY group: the control arrays, the order of the treated units, the method of
// METHOD=, its report, and the match sets written into QRNTREAT and QRNCNTL.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/streams.h"
#include "state/work.h"

extern "C" {

// 0, a method's failure code (matching cleared) or 1. Reads MATCH, ORDER=, the EXACT= count and
// the Region sample; writes the group's match sets, QRNTREAT and QRNCNTL through work's views,
// MAH's work arrays and the run's pool and status.
int32_t qrn_match(const qrn_matchopts *match, const qrn_streams *streams, const qrn_model *model,
                  const qrn_statvec *statvec, qrn_mahdist *mah, qrn_work *work, qrn_group *group, qrn_run *run);

}  // extern "C"
