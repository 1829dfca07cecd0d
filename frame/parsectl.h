// The parse set-up of a step: the control block the module hangs on the host's parse
// context, the run of the host's statement parser, the check of each statement, and the
// reading of the chunked name lists the parser builds.
#pragma once

#include <cstdint>

#include "host/parse.h"

extern "C" {

// Makes the step's parse control block and reads the trace switches from DEBUG.
void zparseinit(void);

// Completes the descriptor's parser entries and statement cursor, then runs the parser over
// the step's statements with the given statement handler block.
void zparserun(qvgrammar *grammar, qvstmthandler *handler);

// The statement handler: the host calls it at the start of every statement. Returns 2 once
// the step has errors, else 0.
int32_t qrn_stmt_check(void *parse, void *a, void *b);

// The step's control block.
zparsectl *qrn_parsectl(void);

}  // extern "C"
