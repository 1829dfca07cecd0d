// Plot preparation of a BY group: it reads the variables, the MATCH, ASSESS, weight and PLOTS=
// options and the group's usable entries, and writes the group's plot preparation, the
// cumulative-distribution plots' label slots of the output and, after a name's quote is
// replaced, the run's status.
#pragma once

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/run.h"
#include "state/weights.h"

extern "C" {

void qrn_plot_prep(const qrn_input *input, const qrn_matchopts *match, const qrn_balance *balance,
                   const qrn_weights *weights, const qrn_graphs *graphs, qrn_group *group, qrn_output *output,
                   qrn_run *run);

}  // extern "C"
