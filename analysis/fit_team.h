// The fit's unguarded passes over dense QRNLREG rows shared by a team (base/team.h). A pass goes
// a block of records at a time: the members compute each record's terms as the pass on one
// thread does, a chunk of the block each, and then add the block's terms to the sums, a part
// of them each: one the gradient, the objective and the totals, the others the Hessian's tiles
// (numeric/kernels.h), every element its terms in record order. The terms of a block are made
// while the block before goes into the sums. Every sum so gets its terms in the order and with
// the roundings of the pass on one thread: the results are the same bits for any number of
// members.
#pragma once

#include <cstdint>

#include "analysis/fit.h"
#include "numeric/fpwatch.h"
#include "state/run.h"

extern "C" {

struct qrn_fitteam;

// The members a fit of nused records takes of those allowed: a team only where each member has
// enough records for its turns to pay; below 2 the fit runs on its thread.
int32_t qrn_fitteam_members(int32_t allowed, int32_t nused);

// A team of members over the records of QRNLREG (file, record length, count) for rows of order
// up to width, which reads the file where it lies until the fit ends: null, and the passes on
// one thread, when it cannot be had.
qrn_fitteam *qrn_fitteam_new(qrn_run *run, void *file, uint32_t length, int32_t nused, int32_t width, int32_t members);
void qrn_fitteam_free(qrn_run *run, qrn_fitteam *team);

// X'WX of order D from zero and the WEIGHT x FREQ totals of both groups, as the unguarded pass
// over dense rows leaves them, inside the caller's watched run; 1 when a share set a flag and
// the run must be redone guarded, else 0.
int32_t qrn_fitteam_cross(qrn_fitteam *team, const qrn_lregfields *fields, int32_t D, double *xwx, double *total,
                          const zfpwatch *watch);

// The unguarded pass of c (dense rows) with or without derivatives, inside the caller's watched
// run: the objective; *redo 1 when a share set a flag.
double qrn_fitteam_pass(qrn_fitteam *team, qrn_fitctx *c, int32_t derivatives, const zfpwatch *watch, int32_t *redo);

}  // extern "C"
