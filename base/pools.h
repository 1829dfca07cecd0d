// The one call of a pool's allocate entry.
#pragma once

#include <cstdint>

#include "host/hostrec.h"

extern "C" {

// The block that the pool's allocate entry returns for (size, flags); null on failure.
void *zpoolget(zpool *pool, int64_t size, uint32_t flags);

}  // extern "C"
