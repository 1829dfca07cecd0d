// A macro variable of the session read as a number, as the test switches and a few settings
// are read.
#pragma once

#include <cstdint>

extern "C" {

// True with *value when the macro variable `name` (length bytes) is set to a number that is
// not missing; false, *value unchanged, otherwise.
bool zmacronum(const char *name, int32_t length, double *value);

}  // extern "C"
