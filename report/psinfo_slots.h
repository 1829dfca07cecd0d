// The row slots of PSInfo's number columns (qrn_output.rowslots): the table's definition binds
// each column to the slot of its name, and the writer fills the slots by the same names.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

enum qrn_psinfo_slot : int32_t {
  qrn_psinfo_trt_freq,    // TreatedFreq
  qrn_psinfo_trt_weight,  // TreatedWeight
  qrn_psinfo_trt_mean,    // TreatedMean
  qrn_psinfo_trt_sd,      // TreatedStdDev
  qrn_psinfo_trt_min,     // TreatedMin
  qrn_psinfo_trt_max,     // TreatedMax
  qrn_psinfo_ctl_freq,    // ControlFreq
  qrn_psinfo_ctl_weight,  // ControlWeight
  qrn_psinfo_ctl_mean,    // ControlMean
  qrn_psinfo_ctl_sd,      // ControlStdDev
  qrn_psinfo_ctl_min,     // ControlMin
  qrn_psinfo_ctl_max,     // ControlMax
  qrn_psinfo_meandiff,    // MeanDiff
  qrn_psinfo_nslots,
};
static_assert(qrn_psinfo_nslots <= qrn_nrowslots);

}  // extern "C"
