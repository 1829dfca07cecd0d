/*
 * Derives a control's matching weights from its set, whose ids count from 1.
 */
#include "analysis/controlmatch.h"

#include "host/missing.h"

extern "C" qrn_control_match qrn_control_result(const qrn_matchopts *match, const qrn_matchsets *sets, int32_t k) {
  const int32_t id = sets->ctl_setid[k];
  if (id == 0) return {0, standard_missing(), standard_missing(), 0.0};
  // Without replacek, one treated and two controls give 0.5.
  const double w = match->replacek ? sets->ctl_repwgt[k] : double(sets->set_ntrt[id - 1]) / sets->set_nctl[id - 1];
  return {id, w, w + 1.0, double(sets->set_ntrt[id - 1])};
}
