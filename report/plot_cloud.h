// The cloud plots of a BY group: they read the treatment labels, the displayed covariates, the
// PLOTS= options, the axes of the samples' statistics and the group's units, read the work
// files through their record views, and write the output's plot data objects and slots; the
// per-stratum cloud also puts its tick list into the group's plot preparation and gives the
// fewer-strata warning (the group's flag and the run's status).
#pragma once

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/work.h"

extern "C" {

void qrn_plot_cloud(const qrn_input *input, const qrn_balance *balance, const qrn_graphs *graphs,
                    const qrn_statvec *vec, const qrn_group *group, qrn_work *work, qrn_output *output);
void qrn_plot_strata_cloud(const qrn_input *input, const qrn_balance *balance, const qrn_graphs *graphs,
                           const qrn_statvec *vec, qrn_group *group, qrn_work *work, qrn_output *output, qrn_run *run);
// The graphs either of them renders for the group: one per position.
int32_t qrn_plot_cloud_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group);

}  // extern "C"
