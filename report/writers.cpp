// Stand-ins of the report writers: each writes nothing yet and gives the result of a group
// that goes on, or the one a loop test chooses.
#include "report/writers.h"

#include "analysis/standin.h"
#include "frame/objmsg.h"

namespace {

void writer(const char *routine, qrn_state *state) { qrn_standin_result(routine, state); }

// A failed cumulative-distribution plot stops the group with the status of a stopped group.
int32_t cdf_writer(const char *routine, qrn_state *state) {
  if (qrn_standin_result(routine, state) == 0) return 0;
  state->status = zmax(state->status, 112);
  return 1;
}

}  // namespace

extern "C" {


void qrn_plot_stddiff(qrn_state *state) { writer("qrn_plot_stddiff", state); }
int32_t qrn_plot_cdf(qrn_state *state) { return cdf_writer("qrn_plot_cdf", state); }
void qrn_plot_bar(qrn_state *state) { writer("qrn_plot_bar", state); }
void qrn_plot_strata_stddiff(qrn_state *state) { writer("qrn_plot_strata_stddiff", state); }
int32_t qrn_plot_strata_cdf(qrn_state *state) { return cdf_writer("qrn_plot_strata_cdf", state); }
void qrn_plot_strata_bar(qrn_state *state) { writer("qrn_plot_strata_bar", state); }


}  // extern "C"
