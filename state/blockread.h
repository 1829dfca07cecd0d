// Sequential reading of a work file's fixed-length records in blocks of whole records: one
// host call per block instead of one per record. Records are handed out in file order, so a
// pass sees exactly what record-by-record calls would. A block is read where it lies in the
// file when the host hands it out in place, else copied. Block buffers come from the run's
// second pool; the writers of blocks follow below.
#pragma once

#include <cstdint>

#include "base/exactread.h"  // qrn_read_exact, which the passes call with the blocks
#include "state/run.h"

extern "C" {

struct qrn_recblocks {
  void *file;
  uint8_t *buffer;   // a block's copy, when the host hands out none in place
  uint32_t length;   // record length
  int32_t perblock;  // records a block holds
  int32_t nrecords;  // records a pass reads
  int32_t left;      // records of the pass not yet read from the file
  int32_t inblock;   // records of the block not yet handed out
  const uint8_t *next;
  // The pass is the file's last read: the memory of the blocks done goes back as it goes (set
  // after the rewind, which clears it).
  int32_t last;
  int64_t done;  // bytes of blocks done since memory last went back
};

// Takes a block buffer of about 64 KiB (at least one record) from the run's second pool; 1 with
// the host's out-of-memory message and the run's status 112 when it cannot be had, else 0.
int32_t qrn_blockread_open(qrn_run *run, qrn_recblocks *r, void *file, uint32_t length, int32_t nrecords);
void qrn_recblocks_rewind(qrn_recblocks *r);  // the first record next
// A file that ends before the pass's records does ends the step as qrn_read_exact does.
// The next record, where it lies until the next call; null after the pass's last record.
const uint8_t *qrn_recblocks_next(qrn_recblocks *r);
// The records of the next block, *first the first of them, there until the next call; 0 after
// the pass's last block. Not mixed with qrn_recblocks_next within a pass.
int32_t qrn_recblocks_block(qrn_recblocks *r, const uint8_t **first);
void qrn_blockread_close(qrn_run *run, qrn_recblocks *r);  // the buffer back to the pool

// In a file's last read record by record, before record r of the pass (of that length): gives
// back the memory of the records done, a megabyte at a time.
void qrn_last_read_at(void *file, int32_t r, uint32_t length);

// Sequential writing and rewriting of a work file's fixed-length records in blocks of whole
// records, in file order, so that a pass leaves exactly what record-by-record calls would.
struct qrn_recwriter {
  void *file;
  uint8_t *buffer;
  uint32_t length;   // record length
  int32_t perblock;  // records a block holds
  int32_t held;      // records in the buffer, not yet written
};

// As qrn_blockread_open, for writing at the file's position.
int32_t qrn_blockwrite_open(qrn_run *run, qrn_recwriter *w, void *file, uint32_t length);
void qrn_recwriter_put(qrn_recwriter *w, const void *record);  // one record of the length
void qrn_recwriter_flush(qrn_recwriter *w);                    // the held records to the file
void qrn_blockwrite_close(qrn_run *run, qrn_recwriter *w);     // flushes, then frees

// Rewriting a work file's records where they lie: each record read in turn is put back, changed,
// and the records put are written over their own places a block at a time, so the file's
// position after a put of every record read is where it would be without the rewrite.
struct qrn_recrewriter {
  qrn_recwriter block;
  int64_t first;  // where the first record held lies in the file
};

// As qrn_blockwrite_open, for the records read from the file's start on.
int32_t qrn_blockrewrite_open(qrn_run *run, qrn_recrewriter *w, void *file, uint32_t length);
void qrn_recrewriter_put(qrn_recrewriter *w, const void *record);  // the next record read, changed
void qrn_blockrewrite_close(qrn_run *run, qrn_recrewriter *w);     // the held records, then frees

}  // extern "C"
