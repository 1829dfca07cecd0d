// The statistics vector: the scores, the distance's dimensions and the displayed covariates,
// and the statistics of the samples over it.
#pragma once

#include <cstdint>

#include "state/accum.h"

extern "C" {

struct qrn_statvec {
  int32_t nvec;         // covariates of the vector
  int32_t veclen;       // slots of the vector: the covariates, then PS and LPS
  int32_t *vecindex;    // per vector slot: its numeric-list position
  int32_t nextra;       // displayed covariates that are not model variables
  int32_t *extraflags;  // per displayed covariate: 1 when it is not a model variable
  int32_t *extramap;    // per numeric analysis variable: its displayed covariate, or -1
  qrn_sampstats samp;   // the statistics of the samples, of all and per stratum
};

}  // extern "C"
