// Stand-in bodies of the analysis phases and the report writers that are still to come. Each
// gives the result of a group that goes on; a test of the BY-group loop can choose the
// results instead through the hook, which a real run leaves null.
#pragma once

#include <cstdint>

#include "frame/state.h"

extern "C" {

struct qrn_standin_hook {
  // Called by every stand-in with its routine's name; the result is the routine's (for
  // qrn_form_strata: 0 formed, 1 the strata cannot be formed, 2 they do not increase).
  int32_t (*result)(void *context, const char *routine, qrn_state *state);
  void *context;
};

extern qrn_standin_hook *qrn_standin;

// The stand-in's result: the hook's, or 0 without a hook.
int32_t qrn_standin_result(const char *routine, qrn_state *state);

}  // extern "C"
