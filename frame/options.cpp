// Option processing, its set-up and parse. The decoding of the statement nodes into the
// procedure state follows the parse.
#include "frame/options.h"

#include <cstring>

#include "frame/globals.h"
#include "frame/grammar.h"
#include "frame/parsectl.h"
#include "frame/services.h"
#include "levels/effparse.h"

namespace {

constexpr int64_t kPoolBlock = 1024;
constexpr int32_t kPoolFlags = 0x1002;

}  // namespace

extern "C" void qrn_parse_options(qrn_state *state) {
  std::memset(state, 0, sizeof *state);
  zparsectl *ctl = qrn_parsectl();
  ctl->procstate = state;
  qrn_host->task->parse->procstate = state;

  state->pool = qvpoolnew(nullptr, kPoolBlock, kPoolFlags);
  state->pool2 = qvpoolnew(nullptr, kPoolBlock, kPoolFlags);

  qvstmthandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.handler = qrn_stmt_check;
  zeffhook(ctl);
  qvgrammar *grammar = qrn_grammar_desc();
  zparserun(grammar, &handler);
  if (ctl->errors != 0) qvfail(ctl->errors, 0);

  state->intsize = 4;
  state->intsize2 = 4;
  state->dblsize = 8;
  state->dblsize2 = 8;
  state->mainnode = ctl->first;
  state->status = 0;
  state->colwidth1 = 12;
  state->colwidth2 = 18;
}
