// The threaded level-combination pass over the levelization's thread pool: its set-up, the
// worker, the buffer sizes and the teardown. The feeder that hands the workers their buffers
// is the threaded branch of the scan (combfeed.h).
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// 1 when the workers run, each with a buffer and an empty tree per effect with CLASS members;
// 0 when the pass cannot be used (everything made so far is torn down).
int32_t zcombpass(zdesctx *ctx);
// The body of one worker (its zthrslot); started by zcombpass, never called directly.
int32_t zcombthrd(void *slot);
// Bytes of one record of level indexes: 4 per CLASS entry, padded to a multiple of 8.
int32_t zcombrecbytes(int32_t nclass);
// Rows per buffer within 102 bytes per kilobyte of the memory kb reports, across all threads'
// buffers; never fewer than one row, which the pass needs.
int32_t zcombrows(int32_t nthreads, int32_t recbytes, int32_t rows, int64_t kb);
// Stops what still runs, reports failed workers (174/66 once, then 174/code from 43 on, with
// the design's severity at least 1012) and releases the pass and what the levelization kept
// for it; the state record itself stays. Nothing without a pool state.
void zcombend(zdesctx *ctx);

}  // extern "C"
