/*
 * Forwards to the pool's own allocate entry, handing it the pool.
 */
#include "base/pools.h"

extern "C" {

void *zpoolget(zpool *pool, int64_t size, uint32_t flags) { return pool->alloc(pool, size, flags); }

}  // extern "C"
