// A pool's allocate entry as a plain function, for callers that hold the pool but not its
// record's layout in mind; most of the module calls the entry (pool->alloc) directly.
#pragma once

#include <cstdint>

#include "host/hostrec.h"

extern "C" {

// The block that the pool's allocate entry returns for (size, flags); null on failure.
void *zpoolget(zpool *pool, int64_t size, uint32_t flags);

}  // extern "C"
