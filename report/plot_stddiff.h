// The standardized-difference dot plot of a BY group: it reads the MATCH, ASSESS, weight and
// PLOTS= options, the samples' differences and the group's entries, samples and plot
// preparation, and writes the output's plot data object and slots.
#pragma once

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/match.h"
#include "state/output.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

void qrn_plot_stddiff(const qrn_matchopts *match, const qrn_balance *balance, const qrn_weights *weights,
                      const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group, qrn_output *output);
// The graphs it renders for the group: one, when there is a position to show.
int32_t qrn_plot_stddiff_count(const qrn_balance *balance, const qrn_statvec *vec, const qrn_group *group);

}  // extern "C"
