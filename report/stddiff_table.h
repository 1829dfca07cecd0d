// StdDiff and StrataStdDiff, the standardized differences of a BY group: they read the
// variables, the displayed covariates and the balance options, the samples' statistics and the
// group's usable entries, samples and strata (StdDiff also the MATCH and weight options that
// decide its Weighted row), and write the output's row slots.
#pragma once

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

void qrn_table_stddiff(const qrn_input *input, const qrn_matchopts *match, const qrn_weights *weights,
                       const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group, qrn_output *output);
void qrn_table_stratastddiff(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                             const qrn_group *group, qrn_output *output);

}  // extern "C"
