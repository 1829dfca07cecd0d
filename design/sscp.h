// The cross-products record's computing entries. The procedure asks for no cached matrix, so
// the routines registered here make none: each answers null, as for a kind that cannot be made.
#pragma once

#include <cstdint>

#include "design/desctx.h"

extern "C" {

// Registers the six computing entries of the record; 0.
int32_t zsscpinit(zfitrec *record);

void *zsscpbld(zdesctx *ctx);
void *zsscpchol(zdesctx *ctx);
void *zsscpest(zdesctx *ctx);
void *zsscperr(zdesctx *ctx);
void *zsscptot(zdesctx *ctx);
void *zsscptest(zdesctx *ctx, void *lrecord, int32_t response, const char *letters);

}  // extern "C"
