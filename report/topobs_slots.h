// The slots of the number columns of LargestWgtObs and MatchMostObs (qrn_output.toprow), which
// the two share: a list's value is the weight in LargestWgtObs and the count of matches in
// MatchMostObs, which has no scaled value. The tables' definitions bind each column to the slot
// of its name, and the writer fills the slots by the same names.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

enum qrn_topobs_slot : int32_t {
  qrn_topobs_trt_obs,     // TreatedObs
  qrn_topobs_ctl_obs,     // ControlObs
  qrn_topobs_trt_value,   // TreatedWgt, MatchedControl
  qrn_topobs_trt_scaled,  // TreatedScaledWgt
  qrn_topobs_ctl_value,   // ControlWgt, MatchedTreated
  qrn_topobs_ctl_scaled,  // ControlScaledWgt
  qrn_topobs_nslots,
};
static_assert(qrn_topobs_nslots <= qrn_ntoprow);

}  // extern "C"
