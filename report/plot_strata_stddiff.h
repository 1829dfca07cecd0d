// The per-stratum standardized-difference dot plot of a BY group: it reads the displayed
// entries, the PLOTS= options, the strata's differences and the group's entries, strata and
// plot preparation, and writes the output's plot data object and slots.
#pragma once

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/output.h"
#include "state/statvec.h"

extern "C" {

void qrn_plot_strata_stddiff(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_statvec *vec,
                             const qrn_group *group, qrn_output *output);

}  // extern "C"
