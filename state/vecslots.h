// Where the scores stand in the statistics vector: after the covariates, PS then LPS.
#pragma once

#include <cstdint>

#include "state/statvec.h"

extern "C" {

inline int32_t qrn_vec_ps_slot(const qrn_statvec *vec) { return vec->veclen - 2; }
inline int32_t qrn_vec_lps_slot(const qrn_statvec *vec) { return vec->veclen - 1; }

}  // extern "C"
