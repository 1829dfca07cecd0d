// The propensity-score model of a BY group: a logistic regression of the treatment indicator
// on the design row of every QRNLREG record, fitted by the ridge-stabilised Newton-Raphson
// optimiser with one sequential pass over QRNLREG per evaluation.
#pragma once

#include <cstdint>

#include "numeric/nrridge.h"
#include "state/group.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

// Byte offsets of what the fit reads in a QRNLREG record.
struct qrn_lregfields {
  uint32_t weight, freq, treat, design;
};

// What the first stage of a pass leaves for one record of a block.
struct qrn_fitterm {
  const double *x;  // the model row
  double f;         // WEIGHT x FREQ
  double term;      // the logistic term
  double d1, d2;    // its derivatives, when asked for
  int32_t use;      // 0 for a record with a missing design value
  // Compact rows: the record's entries in the block's entry arrays (qrn_fitctx), at model
  // positions in increasing order.
  int32_t first, count;
};

// What the optimiser hands back to the three callbacks.
struct qrn_fitctx {
  znrwork *work;
  int32_t k;                  // parameters: the intercept and the kept columns
  int32_t width;              // design columns D
  const int32_t *keep;        // k design-column indexes, the intercept's first
  struct qrn_fitterm *terms;  // one per record of a block
  double *rows;               // the model rows of a block (k each) when columns were dropped
  // The used records of a block for the updates of many rows at once: their model rows, the
  // factors of the Hessian and of the gradient, and the kernels' work (zrowswork(k)).
  const double **rowptrs;
  double *hessfactors;
  double *gradfactors;
  double *rowswork;
  // Compact rows (group->designruns > 0): the model position of every design column (-1 for a
  // dropped one), the entries of a block's records (k a record at most) and one dense model
  // row for the records the sparse kernels leave to the dense ones.
  int32_t runs;
  const int32_t *position;
  int32_t *entidx;
  double *entval;
  double *dense;
  int32_t iterations;
  int32_t nused;
  double tol;                     // relative parameter change taken as converged
  double fval;                    // the objective at the last evaluation
  struct qrn_recblocks *records;  // QRNLREG, read in blocks
  const qrn_lregfields *fields;
  // The point of the last pass and what it left: 1 the objective (fval), 2 also the gradient
  // and Hessian (work->grad, work->hess), 0 nothing yet. A pass asked for again there is
  // answered from what it stored.
  double *lastparm;  // k
  int32_t lastkind;
  int32_t lastasked;  // what the last evaluation asked for: 1 the objective, 2 derivatives
  int32_t unguarded;  // passes may run unguarded under a watch; 0 once one had to be redone
  int32_t passes;
  struct qrn_fitteam *team;  // the unguarded passes over dense rows shared by a team; null: none
};

// 0 with estimates in group->scores (also after a warning), 1 when the group is abandoned.
// Reads QRNLREG through work's view and the group's design width, form and count; the run
// gives the scratch blocks and takes the status.
int32_t qrn_fit_psmodel(const qrn_work *work, qrn_group *group, qrn_run *run);

double qrn_lr_loglik(void *fitctx);      // the negative log-likelihood at the current parameters
int32_t qrn_lr_gradhess(void *fitctx);   // its gradient and packed Hessian; 0
int32_t qrn_lr_converged(void *fitctx);  // 1 go on, 0 converged

}  // extern "C"
