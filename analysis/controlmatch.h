// The matching result of one control, from the match sets of a BY group; the matching driver
// writes it into the controls' work file and the matched balance into QRNVOUT.
#pragma once

#include <cstdint>

#include "state/match.h"
#include "state/matchrec.h"

extern "C" {

// The matching result of control k, in the controls' order of QRNVOUT: its set id (0 when it
// joined none), its weights of the two matched weight kinds (missing when unmatched) and its
// set's number of treated units.
struct qrn_control_match {
  int32_t id;
  double weight, weight_ate, ntreated;
};
qrn_control_match qrn_control_result(const qrn_matchopts *match, const qrn_matchsets *sets, int32_t k);

}  // extern "C"
