// Stand-ins of the report writers: each writes nothing yet and gives the result of a group
// that goes on, or the one a loop test chooses.
#include "report/writers.h"

#include "analysis/standin.h"
#include "frame/objmsg.h"

namespace {

void writer(const char *routine, qrn_state *state) { qrn_standin_result(routine, state); }

}  // namespace

extern "C" {


void qrn_plot_strata_stddiff(qrn_state *state) { writer("qrn_plot_strata_stddiff", state); }
void qrn_plot_strata_bar(qrn_state *state) { writer("qrn_plot_strata_bar", state); }


}  // extern "C"
