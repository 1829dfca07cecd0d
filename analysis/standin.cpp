/*
 * Answers a routine's result request through one replaceable global hook.
 */
#include "analysis/standin.h"

extern "C" {

qrn_standin_hook *qrn_standin = nullptr;

int32_t qrn_standin_result(const char *routine, qrn_state *state) {
  // A hook whose function is null also gives 0.
  if (qrn_standin == nullptr || qrn_standin->result == nullptr) return 0;
  return qrn_standin->result(qrn_standin->context, routine, state);
}

}  // extern "C"
