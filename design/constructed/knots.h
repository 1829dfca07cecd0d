// Knot sequences of B-spline constructed effects, one per numeric constituent, from the
// constituent's data range and the effect's options.
#pragma once

#include <cstdint>

#include "design/constructed/cefopt.h"
#include "design/record/design.h"
#include "host/hostrec.h"

extern "C" {

// What the constructed-effect data pass hands to knot placement.
struct zknotpass {
  int32_t *fileslot;  // per continuous entry: its work file among files, for percentiles
  void **files;       // sorted (value[, frequency]) records of each constituent
  double nobs;        // observations used
  double sumfreq;     // total frequency; 0 without a frequency variable
};

// Places the knots of a spline effect, sizes its basis and sets its column count: 0 done,
// 1 a listed knot lies outside the data range (message given, severity at least 112).
int32_t zknots(zcef *cef, zdesinfo *design, zpool *pool, const zknotpass *pass);

}  // extern "C"
