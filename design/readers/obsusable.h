// Whether the current observation is usable for an effect's constructed members, the links of
// responses to CLASS variables, and the release of one pool block.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// 1 when the observation is usable for the effect's constructed members; 0 after adding 0x22 to
// the bits (or at once when they already hold 0x20). An all-missing multimember member that is
// allowed adds 0x40 and sets the effect's allmissmark.
int32_t zobsmis(uint32_t *bits, zdesctx *ctx, zdesinfo *design, int32_t effect);
// resplevidx: per response, the levidx slot of the CLASS variable with its variable number.
void zvarlnk(zdesctx *ctx);
int32_t zpoolfre(zpool *pool, void *block, int64_t size, int32_t mode);

}  // extern "C"
