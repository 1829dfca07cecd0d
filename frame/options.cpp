// Option processing: the set-up and parse of the step, then the decoding of the statement
// nodes into the procedure state in one pass. Each step below reports what it cannot accept:
// a warning raises the status to 4 and processing goes on; anything worse fails the step.
#include "frame/options.h"

#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "frame/grammar.h"
#include "frame/optsteps.h"
#include "frame/parsectl.h"
#include "host/failure.h"
#include "levels/effparse.h"

namespace {

constexpr int64_t kPoolBlock = 1024;
constexpr int32_t kPoolFlags = 0x1002;

void setup_and_parse(qrn_state *state) {
  std::memset(state, 0, sizeof *state);
  zparsectl *ctl = qrn_parsectl();
  ctl->procstate = state;
  qrn_host->task->parse->procstate = state;

  state->run.pool = qvpoolnew(nullptr, kPoolBlock, kPoolFlags);
  state->run.pool2 = qvpoolnew(nullptr, kPoolBlock, kPoolFlags);
  if (state->run.pool == nullptr || state->run.pool2 == nullptr) qvfail(qvrc_nomem, 0);

  qrn_parse_statements();
  if (ctl->errors != 0) qvfail(ctl->errors, 0);

  state->run.mainnode = ctl->first;
  state->run.status = 0;
  state->run.colwidth1 = 12;
  state->run.colwidth2 = 18;
}

}  // namespace

extern "C" zparsectl *qrn_parse_statements(void) {
  zparsectl *ctl = qrn_parsectl();
  qvstmthandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.handler = qrn_stmt_check;
  zeffhook(ctl);
  zparserun(qrn_grammar_desc(), &handler);
  return ctl;
}

extern "C" void qrn_parse_options(qrn_state *state) {
  setup_and_parse(state);
  qrn_opt_nodes(state);
  qrn_opt_match(state);
  qrn_opt_region(state);
  qrn_opt_order(state);
  qrn_opt_strata(state);
  qrn_opt_datasets(state);
  qrn_opt_varlists(state);
  qrn_opt_psdata(state);
  qrn_opt_numlist(state);
  qrn_opt_exact(state);
  qrn_opt_model(state);
  qrn_opt_mah(state);
  qrn_opt_sample_widths(state);
  // The display lists get their arrays here but are filled after the design record is built,
  // since ALLCOV lists the design's entries.
  qrn_opt_display_alloc(state);
  qrn_opt_design(state);
  qrn_opt_weightkind(state);
  qrn_opt_assess(state);
  qrn_opt_psweightkind(state);
  qrn_opt_weight_width(state);
  qrn_opt_toplists(state);
  qrn_opt_outmgr(state);
  qrn_opt_plots(state);
  qrn_opt_vector(state);
  qrn_opt_record(state);
  qrn_opt_workfiles(state);
  qrn_opt_info_widths(state);
}
