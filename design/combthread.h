// The threaded level-combination pass over the levelization's thread pool: its buffer sizes
// and its teardown.
#pragma once

#include <cstdint>

#include "design/desctx.h"

extern "C" {

// Bytes of one record of level indexes: 4 per CLASS entry, padded to a multiple of 8.
int32_t zcombrecbytes(int32_t nclass);
// Rows per buffer within 102 bytes per kilobyte of the memory kb reports, across all threads'
// buffers; never fewer than one row, which the pass needs.
int32_t zcombrows(int32_t nthreads, int32_t recbytes, int32_t rows, int64_t kb);
// Stops what still runs and releases what the levelization kept for the pass; the state record
// itself stays. Nothing without a pool state.
void zcombend(zdesctx *ctx);

}  // extern "C"
