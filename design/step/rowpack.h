// A design row in compact form: its non-zero entries as runs of consecutive columns that hold
// the same value, in column order. A row of CLASS indicators under effect coding is a run or
// two per CLASS effect however many levels the variable has, where the dense row takes one
// double per column. The entries keep every bit of the values (a -0 or a NaN is an entry).
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

struct zrowrun {
  int32_t col;   // first column
  int32_t len;   // columns
  double value;  // what each of them holds
};

// The most runs a row of the design can make: one per effect without constructed members
// whose only crossed CLASS member (if any) codes a level by one run (effect, reference and
// ordinal coding; two for code 9), else the effect's columns.
int64_t zrowrunbound(const zdesinfo *design);

// The runs of row[0..ncols) into runs; returns their number, or -1 when more than cap.
int32_t zrowpack(const double *row, int32_t ncols, zrowrun *runs, int32_t cap);

// The dense row from n runs: ncols doubles, zero outside the runs.
void zrowunpack(const zrowrun *runs, int32_t n, double *row, int32_t ncols);

}  // extern "C"
