// The row slots of the number columns of StdDiff and StrataStdDiff (qrn_output.rowslots), which
// the two share; StrataStdDiff's StratumIndex is the OUTPUT block's stratum slot. The tables'
// definitions bind each column to the slot of its name, and the writers fill the slots by the
// same names.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

enum qrn_stddiff_slot : int32_t {
  qrn_stddiff_meandiff,  // MeanDiff
  qrn_stddiff_sd,        // StdDev
  qrn_stddiff_stddiff,   // StdDiff
  qrn_stddiff_pct,       // PctReduction
  qrn_stddiff_ratio,     // VarianceRatio
  qrn_stddiff_weight,    // StratumWeight (StrataStdDiff only)
  qrn_stddiff_nslots,
};
static_assert(qrn_stddiff_nslots <= qrn_nrowslots);

}  // extern "C"
