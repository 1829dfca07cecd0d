// Stand-ins of the report writers: each writes nothing yet and gives the result of a group
// that goes on, or the one a loop test chooses.
#include "report/writers.h"

#include "analysis/standin.h"
#include "frame/objmsg.h"

namespace {

void writer(const char *routine, qrn_state *state) { qrn_standin_result(routine, state); }

}  // namespace

extern "C" {

void qrn_table_stratainfo(qrn_state *state) { writer("qrn_table_stratainfo", state); }
void qrn_table_varinfo(qrn_state *state) { writer("qrn_table_varinfo", state); }
void qrn_table_stddiff(qrn_state *state) { writer("qrn_table_stddiff", state); }
void qrn_table_largestwgt(qrn_state *state) { writer("qrn_table_largestwgt", state); }
void qrn_table_matchmost(qrn_state *state) { writer("qrn_table_matchmost", state); }
void qrn_table_stratavarinfo(qrn_state *state) { writer("qrn_table_stratavarinfo", state); }
void qrn_table_stratastddiff(qrn_state *state) { writer("qrn_table_stratastddiff", state); }

void qrn_plot_strata_stddiff(qrn_state *state) { writer("qrn_plot_strata_stddiff", state); }
void qrn_plot_strata_bar(qrn_state *state) { writer("qrn_plot_strata_bar", state); }


}  // extern "C"
