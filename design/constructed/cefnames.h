// Column names of constructed effects: counted texts that serve as the effects' level texts
// when the model's columns are named.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "design/record/design.h"

extern "C" {

// The level part of a CLASS level: the parameterization's pattern with n, or the formatted
// level text without trailing blanks. Writes at most size - 1 characters and a terminator;
// returns the length written.
int32_t zparname(const zclsvar *cls, int32_t level, char *out, int32_t size);

// Names the columns of one constructed effect unless it has them already.
void zcefname(zdesctx *ctx, zcef *cef);

// zcefname on the listed constructed effects, on all of them when count is 0.
void zcefnams(zdesctx *ctx, int32_t count, const int32_t *list);

}  // extern "C"
