// The assessed values of a group, in the order the balance statistics visit them: PS when
// ASSESS names it, LPS when it names it, then the ASSESS variables not left out of the group;
// and the SD rule the samples share.
#pragma once

#include <cmath>
#include <cstdint>

#include "analysis/scores.h"
#include "host/missing.h"
#include "state/state.h"

template <class Visit>
void qrn_each_assessed(const qrn_state *s, Visit &&visit) {
  if (s->balance.psshown > 0) visit(qrn_ps_slot(s));
  if (s->balance.lpsshown) visit(qrn_lps_slot(s));
  for (int32_t i = 0; i < s->balance.ncontdisp; ++i) {
    const int32_t j = s->balance.contdispindex[i];
    if (!s->group.stat_excl[j]) visit(j);
  }
}

// Every value the strata balance covers: the score first also when ASSESS does not show it
// (PSInfo reports it in every sample), then the assessed values; shown says whether the
// value has rows and points of its own.
template <class Visit>
void qrn_each_balanced(const qrn_state *s, Visit &&visit) {
  if (s->balance.psshown < 0) visit(qrn_ps_slot(s), false);
  qrn_each_assessed(s, [&](int32_t j) { visit(j, true); });
}

// The SD of the two groups' variances: the treated one's under STDDEV=TREATED, else pooled;
// missing when a variance it needs is.
inline double qrn_group_sd(const qrn_state *s, double var_trt, double var_ctl) {
  if (is_missing(var_trt)) return standard_missing();
  if (s->balance.stddevtreated) return std::sqrt(var_trt);
  if (is_missing(var_ctl)) return standard_missing();
  return std::sqrt((var_trt + var_ctl) * 0.5);
}
