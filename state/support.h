// PROC REGION=: the support region and its extension.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_support {
  int32_t region;             // qrn_region
  int32_t extend;             // 1 when the region is extended
  int32_t extscale;           // qrn_stat of the region extension
  int32_t extmult;            // 1 the extension is in standard deviations, 0 in units
  double extlower, extupper;  // the extension below and above the region
  double psmin, psmax;        // PSMIN= and PSMAX= of REGION=ALLOBS
};

}  // extern "C"
