// The matched sample of a BY group: the matching result carried back into QRNVOUT, the
// statistics of the matched units and, with a matched weight kind, of the Weighted sample.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// 0, or 1 when its block buffer cannot be had (the run's). The samples' blocks of the
// statistics vector are written, QRNVOUT rewritten in place with the results, the units
// matched most often offered to weights->toplist; QRNTREAT is emptied unless plots read it.
int32_t qrn_matched_balance(const qrn_input *input, const qrn_matchopts *match, const qrn_balance *balance,
                            const qrn_graphs *graphs, const qrn_group *group, qrn_weights *weights, qrn_work *work,
                            qrn_statvec *statvec, qrn_run *run);

}  // extern "C"
