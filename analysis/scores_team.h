// The scoring phase's records made on a team (base/team.h): the members make the QRNVOUT records
// of a block of QRNLREG a chunk each, each with its own row buffer, while the calling thread adds
// the block before to the All sample's sums, record by record in order, and writes it. Every
// record is the one the pass on one thread makes and every sum gets its terms in the same order,
// so the results are the same bits for any number of members.
#pragma once

#include <cstdint>

#include "analysis/score_records.h"
#include "state/group.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

// The members the pass over nused records takes of those allowed.
int32_t qrn_scores_members(int32_t allowed, int32_t nused);

// Every QRNVOUT record of the group, from QRNLREG's first record on (read for the last time),
// written and added to the sums by a team of members: 1. 0 when the scores are PS= values (the
// first outside (0, 1) stops the phase there), with fewer than 2 members, or when memory,
// workers or QRNLREG where it lies are not to be had, and nothing was read or written.
int32_t qrn_scores_team(const qrn_scoremaker *maker, qrn_scoresums *sums, qrn_work *work, const qrn_group *group,
                        qrn_run *run, int32_t members);

}  // extern "C"
