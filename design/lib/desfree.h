// Release of the parts of a design context, selected by flag bits, in bit order.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

inline constexpr int32_t zdesfree_derived = 0x01;  // columns, tables, levels and ranges
inline constexpr int32_t zdesfree_buffers = 0x02;  // the current observation's buffers
inline constexpr int32_t zdesfree_entries = 0x04;  // every host-callable entry
inline constexpr int32_t zdesfree_cache = 0x08;    // the cross-products cache fields
inline constexpr int32_t zdesfree_source = 0x10;   // the data source's layouts and maps
inline constexpr int32_t zdesfree_pool = 0x20;     // the context's pool
inline constexpr int32_t zdesfree_threads = 0x40;  // the threaded-pass state

// Releases the parts of ctx that flags select; a null context does nothing. Always 0.
int32_t zdesfree(zdesctx *ctx, int32_t flags);

}  // extern "C"
