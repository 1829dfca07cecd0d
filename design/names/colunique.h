// Unique design-column names: a repeated name takes the next number of its first holder as
// a suffix, within the host's longest name.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// The comparison of the name tree: NUL-terminated names at the offset, as blank-padded texts
// (a null record is an empty name).
int32_t zcmpname(const void *a, const void *b, int32_t ignored, int32_t offset);

// Makes the design's column names unique in column order; sets zdes_namechg when a name
// changed. Longer names get new blocks from the pool.
void zcoluniq(zdesinfo *design, zpool *pool);

}  // extern "C"
