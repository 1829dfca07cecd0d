// The bar charts of a BY group: they read the treatment labels and variables, the displayed
// CLASS covariates and their level labels, the weight and PLOTS= options, the samples' shares
// and totals and the group's sample groups, and write the output's plot data objects and slots
// and the response slot of the CLASS labels (clslabels3) that their bars are bound to; the
// per-stratum bar chart also puts its tick list into the group's plot preparation and gives
// the fewer-strata warning (the group's flag and the run's status).
#pragma once

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

void qrn_plot_bar(const qrn_input *input, qrn_balance *balance, const qrn_weights *weights, const qrn_graphs *graphs,
                  const qrn_statvec *vec, const qrn_group *group, qrn_output *output);
void qrn_plot_strata_bar(const qrn_input *input, qrn_balance *balance, const qrn_weights *weights,
                         const qrn_graphs *graphs, const qrn_statvec *vec, qrn_group *group, qrn_output *output,
                         qrn_run *run);
// The graphs either of them renders for the group: one per CLASS covariate charted.
int32_t qrn_plot_bar_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group);

}  // extern "C"
