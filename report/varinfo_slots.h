// The row slots of the number columns of VarInfo and StrataVarInfo (qrn_output.rowslots), which
// the two share; StrataVarInfo's StratumIndex is the OUTPUT block's stratum slot. The tables'
// definitions bind each column to the slot of its name, and the writers fill the slots by the
// same names.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

enum qrn_varinfo_slot : int32_t {
  qrn_varinfo_trt_n,       // TreatedN
  qrn_varinfo_trt_weight,  // TreatedWeight
  qrn_varinfo_trt_mean,    // TreatedMean
  qrn_varinfo_trt_sd,      // TreatedStdDev
  qrn_varinfo_trt_min,     // TreatedMin
  qrn_varinfo_trt_max,     // TreatedMax
  qrn_varinfo_ctl_n,       // ControlN
  qrn_varinfo_ctl_weight,  // ControlWeight
  qrn_varinfo_ctl_mean,    // ControlMean
  qrn_varinfo_ctl_sd,      // ControlStdDev
  qrn_varinfo_ctl_min,     // ControlMin
  qrn_varinfo_ctl_max,     // ControlMax
  qrn_varinfo_meandiff,    // MeanDiff
  qrn_varinfo_nslots,
};
static_assert(qrn_varinfo_nslots <= qrn_nrowslots);

}  // extern "C"
