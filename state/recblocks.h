// Sequential writing and rewriting of a work file's fixed-length records in blocks of whole
// records, in file order, so that a pass leaves exactly what record-by-record calls would; and
// the block reads of state/blockread.h, with the procedure state's run record.
#pragma once

#include <cstdint>

#include "state/blockread.h"
#include "state/state.h"

extern "C" {

// qrn_blockread_open and qrn_blockread_close with the state's run record.
int32_t qrn_recblocks_open(qrn_state *state, qrn_recblocks *r, void *file, uint32_t length, int32_t nrecords);
void qrn_recblocks_close(qrn_state *state, qrn_recblocks *r);

struct qrn_recwriter {
  void *file;
  uint8_t *buffer;
  uint32_t length;   // record length
  int32_t perblock;  // records a block holds
  int32_t held;      // records in the buffer, not yet written
};

// As qrn_recblocks_open, for writing at the file's position.
int32_t qrn_recwriter_open(qrn_state *state, qrn_recwriter *w, void *file, uint32_t length);
void qrn_recwriter_put(qrn_recwriter *w, const void *record);  // one record of the length
void qrn_recwriter_flush(qrn_recwriter *w);                    // the held records to the file
void qrn_recwriter_close(qrn_state *state, qrn_recwriter *w);  // flushes, then frees

// Rewriting a work file's records where they lie: each record read in turn is put back, changed,
// and the records put are written over their own places a block at a time, so the file's
// position after a put of every record read is where it would be without the rewrite.
struct qrn_recrewriter {
  qrn_recwriter block;
  int64_t first;  // where the first record held lies in the file
};

// As qrn_recwriter_open, for the records read from the file's start on.
int32_t qrn_recrewriter_open(qrn_state *state, qrn_recrewriter *w, void *file, uint32_t length);
void qrn_recrewriter_put(qrn_recrewriter *w, const void *record);  // the next record read, changed
void qrn_recrewriter_close(qrn_state *state, qrn_recrewriter *w);  // the held records, then frees

}  // extern "C"
