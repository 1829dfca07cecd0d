// The exact read of a work file's records, for every layer that reads one: the procedure's
// passes and the design library's sorted constituents alike.
#pragma once

#include <cstdint>

extern "C" {

// Reads the next `bytes` of a work file into `to`. A file that ends first has lost records its
// pass reads: the step ends (failure 1012, after the host's message of an internal problem).
void qrn_read_exact(void *file, void *to, uint32_t bytes);

}  // extern "C"
