// The observation hooks that the preparation pass binds into the cross-products record: is the
// current observation usable for the responses, or for the weight?
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// 1 when none of 0x01, 0x02, 0x04 and 0x20 is found, else 0; y receives the responses.
int32_t zobsclsy(zdesctx *ctx, double *y);
// The same with the weight into w, tested for missing or not positive.
int32_t zobsclsw(zdesctx *ctx, double *w);

}  // extern "C"
