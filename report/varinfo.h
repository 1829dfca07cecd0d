// VarInfo and StrataVarInfo, the variable information of a BY group: they read the treatment
// labels and variables, the displayed covariates, the samples' statistics and the group's
// usable entries, samples and strata (VarInfo also the MATCH and weight options that decide
// its Weighted row), and write the output's row slots.
#pragma once

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

void qrn_table_varinfo(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                       const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group, qrn_output *output);
void qrn_table_stratavarinfo(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                             const qrn_group *group, qrn_output *output);

}  // extern "C"
