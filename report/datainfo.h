// DataInfo and MatchInfo, the label/value tables of a BY group. DataInfo reads the data sets'
// names, the treatment variable and level, the region's kind and the group's limits, counts and
// strata; both write the output's factoid slots. The empty table that COV=IDENTITY adds to
// each group shows nothing and takes no record.
#pragma once

#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/support.h"

extern "C" {

void qrn_table_datainfo(const qrn_run *run, const qrn_support *support, const qrn_input *input, const qrn_statvec *vec,
                        const qrn_group *group, qrn_output *output);
void qrn_table_empty();

}  // extern "C"
