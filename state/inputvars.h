// The input data set's variables as the host describes them, from the input record alone.
#pragma once

#include <cstdint>

#include "host/data.h"
#include "state/input.h"

extern "C" {

// A variable's host descriptor (null when there is none), its name and its name's length.
qvvardesc *qrn_input_desc(const qrn_input *input, int32_t varnum);
const char *qrn_input_varname(const qrn_input *input, int32_t varnum, int32_t *length);

}  // extern "C"
