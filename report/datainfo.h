// DataInfo and MatchInfo, the label/value tables of a BY group. DataInfo reads the data sets'
// names, the treatment variable and level, the region's kind and the group's limits, counts and
// strata; MatchInfo the MATCH, distance and ORDER= options, the group's caliper and match sets
// and the matched sample's counts; both write the output's factoid slots. The empty table
// that COV=IDENTITY adds to each group shows nothing and takes no record.
#pragma once

#include "state/group.h"
#include "state/input.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/streams.h"
#include "state/support.h"

extern "C" {

void qrn_table_datainfo(const qrn_run *run, const qrn_support *support, const qrn_input *input, const qrn_statvec *vec,
                        const qrn_group *group, qrn_output *output);
void qrn_table_empty();
// matched: the group was matched.
void qrn_table_matchinfo(const qrn_matchopts *match, const qrn_mahdist *mah, const qrn_streams *streams,
                         const qrn_statvec *vec, const qrn_group *group, qrn_output *output, int32_t matched);

}  // extern "C"
