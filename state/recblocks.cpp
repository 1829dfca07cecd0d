/*
 * Passes the run record inside the state on to the shared block rewrites, for matching.
 */
#include "state/recblocks.h"

extern "C" {

int32_t qrn_recrewriter_open(qrn_state *s, qrn_recrewriter *w, void *file, uint32_t length) {
  return qrn_blockrewrite_open(&s->run, w, file, length);
}

void qrn_recrewriter_close(qrn_state *s, qrn_recrewriter *w) { qrn_blockrewrite_close(&s->run, w); }

}  // extern "C"
