// The template-bound tables of a run: their data objects, columns and dynamic variables.
#pragma once

#include "state/state.h"

extern "C" {

// Creates on the output manager the data object of every table the options ask for and
// binds each column to its slot in the state; the writers later fill the slots row by row.
void qrn_define_tables(qrn_state *state);

}  // extern "C"
