// The grammar descriptor handed to the host's statement parser.
#pragma once

#include <cstdint>

#include "host/parse.h"

extern "C" {

// A new descriptor of the statement grammar from the task pool; it lives until the step
// ends. Fails the step with 1016 when the pool has no room.
qvgrammar *qrn_grammar_desc(void);

// Whether to dump the descriptor through the host when it is made: never.
int32_t zgramdump(void);

}  // extern "C"
