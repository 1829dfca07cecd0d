// The OUTPUT block: which new variables the output data set gets, their descriptors and the
// value slots the host takes each new variable's value from when an observation is put.
#pragma once

#include <cstdint>

#include "host/data.h"

extern "C" {

struct qrn_outvars {
  int32_t nmatchid;     // MATCHID= variables: 0, or 1 with matching
  int32_t req_ps;       // 0 none, 1 named by PS=, 2 default name
  int32_t req_lps;      // 1 named by LPS=
  int32_t req_weight;   // the WEIGHT= variable: 1 named, 2 the default weight variable
  int32_t wk_ate;       // the WEIGHT= variable holds the ATE weight
  int32_t wk_att;       // the ATT weight (1 named, 2 default)
  int32_t wk_stab;      // its ATE weight is the stabilized one
  int32_t wk_match;     // the matched weight (1 named, 2 default)
  int32_t wk_matchate;  // the matched ATE weight
  int32_t req_atewgt;
  int32_t req_attwgt;
  int32_t req_matchwgt;
  int32_t atewgt_stab;  // the ATEWGT= variable holds the stabilized weight
  int32_t req_matchatewgt;
  int32_t req_stratum;  // 0 none, 1 named by STRATA=, 2 default name
  qvvardesc desc_ps, desc_lps, desc_weight, desc_atewgt, desc_attwgt;
  qvvardesc *desc_matchid;  // nmatchid descriptors
  qvvardesc desc_matchwgt, desc_matchatewgt, desc_stratum;
  double val_ps, val_lps, val_ate, val_atestab, val_att;
  double *val_matchid;  // nmatchid slots
  double val_matchwgt, val_matchate;
  double val_stratum;  // also the slot of every StratumIndex column
  // Default names are kept here: 32 characters, blank-filled, and a terminator.
  char defname_ps[33], defname_weight[33], defname_stratum[33];
};

}  // extern "C"
