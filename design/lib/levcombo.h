// The level-combination tables of a model effect: every combination of the full-rank coding,
// the combined table that puts the constructed members' levels before the CLASS part, the row
// of an observed combination, and the comparison of integer level keys.
//
// Rows hold the crossed members' entries, then the nesting members'. The all-combination table
// varies the nesting combination slowest and, inside each group, the last member fastest.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "design/record/design.h"

extern "C" {

// The effect's all-combination table (fulltab) from pool. work is not needed (the digits come
// from division) and may be null. An effect whose table would be empty keeps the one it had.
int32_t zlevcomb(zdesinfo *design, zpool *pool, zeffect *effect, int32_t *work);

// Rows of the effect's all-combination table: crossed members at levels - 1, nesting at all.
int64_t zlevcombrows(const zdesinfo *design, const zeffect *effect);

// The effect's combined table (curtab, tabwidth); builds its all-combination table first when
// the design is full-rank and it has none. work: one int32 per constructed member, or null.
int32_t zlevstride(zdesctx *ctx, zeffect *effect, int32_t *work, zpool *pool);

// zlevstride for the listed effects (count indexes of list), or for every effect when count
// is 0; full-rank tables are rebuilt.
int32_t zlevcombs(zdesctx *ctx, int32_t count, const int32_t *list);

// The row of the combination levels (one index per CLASS entry) in the effect's observed
// table: 0 without CLASS members, -1 without a table, nused when it is not there.
int32_t zcombrow(const zeffect *effect, const int32_t *levels);

// Row row of the combined table as per-variable level indexes: the constructed members'
// constituents, then the CLASS part. Returns the number of CLASS-part entries.
int32_t zcombexp(const zeffect *effect, int32_t row, int32_t *out);

// -1, 0 or 1: the runs of len / 4 signed 32-bit integers at byte off of a and b.
int32_t zcmpikey(const void *a, const void *b, int32_t len, int32_t off);

}  // extern "C"
