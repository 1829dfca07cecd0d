// The options of STRATA and the arrays of the strata they ask for, allocated once per run.
#pragma once

#include <cstdint>

#include "state/codes.h"

extern "C" {

struct qrn_stratify {
  int32_t nstrata;                    // strata asked for; 0 without STRATA
  int32_t stratakey;                  // 1 KEY=TREATED, 0 KEY=TOTAL or NONE
  int64_t *strata_n[qrn_strn_count];  // nstrata + 1 entries each, by qrn_strn
  double *strata_f64[3];              // nstrata + 1 entries each, by qrn_strps
};

}  // extern "C"
