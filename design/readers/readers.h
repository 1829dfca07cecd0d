// The default observation readers of a design context: the letter-coded fetch over a record
// map of the observation layout, the next-observation readers, the rewind entries, and the
// small entries that adapt the context's callbacks to the levelizer.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "levels/levctx.h"

extern "C" {

// Fetch letters: z continuous values, c formatted CLASS values (one buffer address per CLASS
// variable), u unformatted numeric CLASS values, b character CLASS values ({buffer, length}
// each), y responses, w the mean weight, f the frequency. Each consumes one output address;
// any other character consumes none. Always 1.
int32_t zobsget(zdesctx *ctx, const char *letters, ...);
// Builds the layouts that are missing: the unformatted one always, the formatted one when asked.
void zobslay(zdesctx *ctx, uint8_t formatted);

int32_t zobsnxt(zdesctx *ctx);  // 1 when an observation is current after reading
int32_t zobsnxb(zdesctx *ctx);  // through a request block: 1 when the read succeeded
int32_t zhkchk(zdesctx *ctx);   // rewind the data set: 0, or 1 when the host refused
int32_t zhkread(zdesctx *ctx);  // rewind through a request block: 0

// Levelizer entries; the levelizer's user data is the design context. The levelizer calls its
// start and next entries with its design record too, which these ignore.
int32_t zobsnxf(zlevctx *lctx, zdesinfo *ignored);
int32_t zclsget(zlevctx *lctx, zdesinfo *design);
int32_t zobsflt(zlevctx *lctx);
int32_t zhkmeth(zlevctx *lctx, zdesinfo *ignored);  // start: formatted reads when serial, rewind

// Note 172/398 for every CLASS variable with a single level; 0.
int32_t zclsonelev(zdesctx *ctx);

// Prepares a context for reading through the defaults without the preparation pass: 0, or 1
// when it has no design record.
int32_t zrdrset(zdesctx *ctx, zpool *pool);

// A host-callable entry of a module routine.
void *zentry(void *routine);

}  // extern "C"
