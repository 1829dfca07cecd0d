// The options of MATCH: the method, the distance and the number of controls, held as the codes
// of state/codes.h.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_matchopts {
  int32_t matchgiven;               // 1 with a MATCH statement
  int32_t kcontrols;                // K=: controls matched to each treated unit
  int32_t stat;                     // qrn_stat of the distance
  int32_t method;                   // qrn_method
  int32_t optform;                  // qrn_optkind of METHOD=OPTIMAL
  int32_t replace;                  // 1 with METHOD=REPLACE
  int32_t replacek;                 // 1 with METHOD=REPLACE and K= above 1
  int32_t *replacebuf;              // K= slots for the controls of one treated unit, with replacek
  int32_t kmin, kmax, kmaxtreated;  // KMIN=, KMAX= and KMAXTREATED= of the optimal forms
  int32_t ratiokind;                // qrn_ratiokind: how the full-matching control count is given
  int32_t ncontrol;                 // NCONTROL= of full matching
  double pctcontrol, kmean;         // PCTCONTROL= and KMEAN= of full matching
  int32_t caliperon;                // 1 when a caliper limits the matches
  double caliper;                   // CALIPER= value, in units or standard deviations
  int32_t calscale;                 // qrn_stat of the caliper
  int32_t calmult;                  // 1 in standard deviations, 0 in units
};

}  // extern "C"
