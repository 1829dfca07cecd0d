// The main trees of an observed-combination scan, shared by the serial scan and the merge of
// the threaded one: per effect with CLASS members one tree of distinct keys (the nesting
// members' level indexes, then the crossed members'), nodes from the scan's own pool.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "host/tree.h"

struct zcombscanrec {
  zpool *pool;        // the scan's pool: nodes and buffers, deleted when the tables are made
  ztrenode **roots;   // per effect
  ztrenode **spares;  // per effect: a node left over by a key that was there already
  double *resp, *wgt, *freq;
};

inline constexpr int32_t zcomb_keyoff = 24;

// A block of the pool; fails the step when there is no memory.
void *zcombtake(zpool *pool, int64_t bytes, uint32_t flags);
// The effect's key of the level indexes.
void zcombkey(const zeffect &e, const int32_t *levidx, int32_t *key);
// Enters the key into the main tree of effect index; nused counts the keys that are new. A key
// with a negative level is never stored: no observation could fall in its column.
void zcombinsert(zcombscanrec &s, zeffect &e, int32_t index, const int32_t *key);
