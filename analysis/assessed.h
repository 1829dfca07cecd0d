// The assessed values of a group, in the order the balance statistics visit them: PS when
// ASSESS names it, LPS when it names it, then the ASSESS variables not left out of the group;
// and the SD rule the samples share.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/missing.h"
#include "state/balance.h"
#include "state/group.h"
#include "state/statvec.h"
#include "state/vecslots.h"

template <class Visit>
void qrn_each_assessed(const qrn_balance *balance, const qrn_statvec *statvec, const qrn_group *group, Visit &&visit) {
  if (balance->psshown > 0) visit(qrn_vec_ps_slot(statvec));
  if (balance->lpsshown) visit(qrn_vec_lps_slot(statvec));
  for (int32_t i = 0; i < balance->ncontdisp; ++i) {
    const int32_t j = balance->contdispindex[i];
    if (!group->stat_excl[j]) visit(j);
  }
}

// Every value the strata balance covers: the score first also when ASSESS does not show it
// (PSInfo reports it in every sample), then the assessed values; shown says whether the
// value has rows and points of its own.
template <class Visit>
void qrn_each_balanced(const qrn_balance *balance, const qrn_statvec *statvec, const qrn_group *group, Visit &&visit) {
  if (balance->psshown < 0) visit(qrn_vec_ps_slot(statvec), false);
  qrn_each_assessed(balance, statvec, group, [&](int32_t j) { visit(j, true); });
}

// The SD of the two groups' variances: the treated one's under STDDEV=TREATED, else pooled;
// missing when a variance it needs is.
inline double qrn_group_sd(const qrn_balance *balance, double var_trt, double var_ctl) {
  if (is_missing(var_trt)) return standard_missing();
  if (balance->stddevtreated) return std::sqrt(var_trt);
  if (is_missing(var_ctl)) return standard_missing();
  return std::sqrt((var_trt + var_ctl) * 0.5);
}
