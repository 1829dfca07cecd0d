// Bounds of the Mahalanobis distance that cost a few operations where the distance costs a
// quadratic form: with R'R the inverse covariance the distance uses, the distance of a pair is
// the Euclidean distance of the two vectors times R, so a box around the controls of a block
// (times R) bounds the distance of every pair of the block from below and above, and a pair's
// own Euclidean distance in those coordinates from below, with a margin for rounding.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/mah.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

struct qrn_mahbound {
  int32_t m = 0;             // dimensions
  int32_t take_sqrt = 1;     // the distance is the square root of the form
  double *factor = nullptr;  // m x m, row-major, upper triangle: R
  double *white = nullptr;   // n_c x m: each control's vector times R
  double *box = nullptr;     // per block of kQrnWalkBlock controls of the region: m lows, then m highs
  int64_t blocks = 0;
};

// The bounds of the group's controls; false when the inverse covariance is not positive
// definite enough to be factored (or after a memory failure): then there are none.
bool qrn_mahbound_open(const qrn_group *group, const qrn_mahdist *mah, qrn_run *run, qrn_mahbound *b);
void qrn_mahbound_close(qrn_run *run, qrn_mahbound *b);

// The treated unit of the view in the same coordinates: m doubles into z.
void qrn_mahbound_point(const qrn_mahbound &b, const qrn_work *work, const qrn_mahdist *mah, double *z);
// At most the distance of the treated unit at z to control k.
double qrn_mahbound_pair(const qrn_mahbound &b, const double *z, int32_t k);
// At most and at least the distance of the treated unit at z to every control of the region in
// the block.
void qrn_mahbound_block(const qrn_mahbound &b, const double *z, int64_t block, double *lower, double *upper);

}  // extern "C"
