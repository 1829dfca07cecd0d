// The cumulative-distribution plots of a BY group: they read the treatment labels, the
// displayed covariates, the weight and PLOTS= options, the samples' axes and totals and the
// group's units and sample groups, sort and read the work files through their record views,
// and write the output's plot data objects and slots, and the run's status when a sort
// fails; the per-stratum plot also gives the fewer-strata warning (the group's flag).
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// Each 1 when a plot's sort fails.
int32_t qrn_plot_cdf(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                     const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group, qrn_work *work,
                     qrn_output *output, qrn_run *run);
int32_t qrn_plot_strata_cdf(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                            const qrn_graphs *graphs, const qrn_statvec *vec, qrn_group *group, qrn_work *work,
                            qrn_output *output, qrn_run *run);
// The graphs one of them renders for the group (strata: the per-stratum one), when no sort
// fails: a panel or more per position.
int32_t qrn_plot_cdf_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group,
                           int32_t strata);

}  // extern "C"
