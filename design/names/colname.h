// Names and labels of a design's columns: the full names made from the levels, or in
// short-name mode an effect's display name followed by its level texts.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// Sets the longest name and label to 0, then names the columns: all of them by zprmname
// outside short-name mode; else the listed effects' columns (all effects when count is 0,
// none when it is negative) by zshrtnam, the other entries left unset.
void zcolname(zdesctx *ctx, int32_t count, const int32_t *list);

}  // extern "C"
