// The row slots of StrataInfo's columns (qrn_output.rowslots): the table's definition binds
// each column to the slot of its name, and the writer fills the slots by the same names.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

enum qrn_stratainfo_slot : int32_t {
  qrn_stratainfo_index,     // StratumIndex
  qrn_stratainfo_lower,     // LowerPS
  qrn_stratainfo_upper,     // UpperPS
  qrn_stratainfo_trt_freq,  // TreatedFreq
  qrn_stratainfo_ctl_freq,  // ControlFreq
  qrn_stratainfo_all_freq,  // TotalFreq
  qrn_stratainfo_weight,    // StratumWeight
  qrn_stratainfo_nslots,
};
static_assert(qrn_stratainfo_nslots <= qrn_nrowslots);

}  // extern "C"
