// Option processing: the statements of a step turned into the procedure state.
#pragma once

#include "state/state.h"

struct zparsectl;

extern "C" {

// Parses the step's statements with the module's grammar, the statement check and the effect
// parser; returns the parse control block, whose error count the caller judges.
zparsectl *qrn_parse_statements(void);

// Sets up the run's pools, parses the step's statements with the statement check and the
// effect parser, and fails the step with the parser's error count when there is one.
void qrn_parse_options(qrn_state *state);

}  // extern "C"
