// The records of a BY group in score order and split by treatment group for matching and
// strata, and back in observation order for the output data set.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/streams.h"
#include "state/work.h"

extern "C" {

// QRNVOUT's used records in score order: 0, or 1 when the host sort fails (status 112 in `run`).
int32_t qrn_sort_by_ps(const qrn_group *group, qrn_work *work, qrn_run *run);
// And back in observation order, for the output data set.
int32_t qrn_sort_by_obs(const qrn_group *group, qrn_work *work, qrn_run *run);
// 0: QRNTREAT and QRNCNTL in QRNVOUT's order, when a later phase reads them (qrn_split_read);
// the random ORDER= draws a treated record's key from `streams`, and `group` learns whether the
// control records were written.
int32_t qrn_split_groups(const qrn_model *model, const qrn_balance *balance, const qrn_graphs *graphs,
                         const qrn_statvec *statvec, qrn_streams *streams, qrn_work *work, qrn_group *group);
// The same whether or not they are read.
int32_t qrn_split_records(const qrn_model *model, const qrn_statvec *statvec, qrn_streams *streams, qrn_work *work,
                          qrn_group *group);
// Whether matching or the plots of each group's units read QRNTREAT and QRNCNTL; plots (1), or
// either (0).
bool qrn_split_read(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group, int32_t plots_only);

}  // extern "C"
