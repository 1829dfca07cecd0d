// The formatted width of a CLASS entry: the levelization formats every level in it, and the
// design record and constructed effects take it for their CLASS entries.
#pragma once

#include <cstdint>

#include "host/data.h"

extern "C" {

// rule 0: 16; rule > 0: that width; rule < 0: the variable's format width when its format
// has one, a character variable's length, else 12 (also for a null descriptor).
int32_t zclswidth(const qvvardesc *desc, int32_t rule);

}  // extern "C"
