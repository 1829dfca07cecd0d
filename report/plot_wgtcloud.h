// The weight cloud of a BY group: it reads the treatment labels, the weight and PLOTS=
// options and the group's weight axis and reference levels, reads the treated and control
// work files through their record views, and writes the output's plot data object and slots.
#pragma once

#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

void qrn_plot_wgtcloud(const qrn_input *input, const qrn_weights *weights, const qrn_graphs *graphs,
                       const qrn_group *group, qrn_work *work, qrn_output *output);

}  // extern "C"
