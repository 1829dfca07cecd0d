// The table writers, plot drivers and the output data-set writer of a BY group, each in the
// header of its own unit: each takes the records of the procedure state it reads (const) and
// those it writes, and writes through the output manager into the objects the run defined.
// The phase table hands them the state's records.
#pragma once

#include "report/datainfo.h"
#include "report/outdata_writer.h"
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
