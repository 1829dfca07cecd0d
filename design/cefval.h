// The current values of one constructed effect for the observation a design pass holds.
#pragma once

#include "design/desctx.h"

extern "C" {

// Fills cef->values for the current observation and sets its evaluated mark.
void zcefval(zdesctx *ctx, zcef *cef);

}  // extern "C"
