// The table writers, plot drivers and the output data-set writer of a BY group. Each takes
// the procedure state and writes through the output manager into the objects the run defined.
#pragma once

#include <cstdint>

#include "report/datainfo.h"
#include "report/plot_bar.h"
#include "report/plot_box.h"
#include "report/plot_cdf.h"
#include "report/plot_cloud.h"
#include "report/plot_stddiff.h"
#include "report/plot_strata_stddiff.h"
#include "report/plot_wgtcloud.h"
#include "report/plotprep.h"
#include "report/psinfo.h"
#include "report/stddiff_table.h"
#include "report/stratainfo.h"
#include "report/topobs.h"
#include "report/varinfo.h"
#include "state/state.h"

extern "C" {

// One output observation per input observation of the group; always 0.
int32_t qrn_write_outdata(qrn_state *state, int32_t matched, int32_t strata);

}  // extern "C"
