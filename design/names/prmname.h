// Full column names and labels, made from the levels of every column's members through the
// naming records of the CLASS level names.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// Names and labels of all design columns into the design's colnames and collabels (null with
// no columns), with the longest lengths; always 0.
int32_t zprmname(zdesctx *ctx);

}  // extern "C"
