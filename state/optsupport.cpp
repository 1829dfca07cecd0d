/*
 * Thin forwarders that let option processing pass the whole state, handing its run record to the
 * pool and status helpers and its input record to the variable lookups.
 */
#include "state/optsupport.h"

#include <cstring>

#include "state/inputvars.h"
#include "state/runpool.h"

extern "C" {

void *qrn_alloc(qrn_state *state, int64_t count, int64_t size) { return qrn_run_alloc(&state->run, count, size); }

int32_t *qrn_ints(qrn_state *state, int32_t count) {
  return static_cast<int32_t *>(qrn_alloc(state, count, sizeof(int32_t)));
}

double *qrn_doubles(qrn_state *state, int32_t count) {
  return static_cast<double *>(qrn_alloc(state, count, sizeof(double)));
}

int32_t *qrn_copylist(qrn_state *state, const int32_t *list, int32_t count) {
  int32_t *copy = qrn_ints(state, count);
  // A count of 0 gives a null block and skips the copy; a null list with a positive count leaves
  // the block zero-filled.
  if (copy != nullptr && list != nullptr) std::memcpy(copy, list, sizeof(int32_t) * static_cast<size_t>(count));
  return copy;
}

void qrn_warned(qrn_state *state) { qrn_run_warned(&state->run); }

qvvardesc *qrn_desc(const qrn_state *state, int32_t varnum) { return qrn_input_desc(&state->input, varnum); }

const char *qrn_varname(const qrn_state *state, int32_t varnum, int32_t *length) {
  return qrn_input_varname(&state->input, varnum, length);
}

}  // extern "C"
