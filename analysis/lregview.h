// The counts that size the work-file records, as option processing leaves them in the records,
// and the QRNLREG view, which is laid out again for every BY group because the design width
// follows the group's levels. A wide design's rows are held in compact form (runs of equal
// non-zero values, design/step/rowpack.h) where that takes less than half the dense row.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

void qrn_record_counts(const qrn_input *input, const qrn_model *model, const qrn_weights *weights,
                       const qrn_balance *balance, const qrn_statvec *vec, qrn_reccounts *counts);

// The runs a QRNLREG design block holds for the group's design: 0 for the dense row.
int32_t qrn_lreg_runs(const qrn_model *model);
// Tests: 1 holds every design that has a compact form in it, -1 every design dense, 0 (the
// default) chooses by size.
extern int32_t qrn_lreg_forced_form;

// Lays out work->lregview for a design of designwidth columns in the form group->designruns
// says, over the record counts; the record buffer of an earlier group is kept when it is long
// enough. 0, or 1 when no buffer could be had from the run's pool.
int32_t qrn_lreg_view(const qrn_reccounts *counts, int32_t designwidth, const qrn_group *group, qrn_work *work,
                      qrn_run *run);

// The design row of the current observation for the view's record: in place for the dense
// form, else in work's row buffer until qrn_lreg_put_row packs it.
double *qrn_lreg_row_buffer(const qrn_group *group, qrn_work *work);
void qrn_lreg_put_row(const qrn_group *group, qrn_work *work);

// The dense design row of a record's design block (D doubles).
void qrn_lreg_dense_row(const qrn_group *group, const uint8_t *design, double *row);

// The linear predictor of a record: zddot of its dense row and coef (D doubles), bit for bit;
// a compact row is unpacked into work's row buffer when coef is not all finite.
double qrn_lreg_dot(const qrn_group *group, qrn_work *work, const uint8_t *design, const double *coef,
                    int32_t coef_finite);

}  // extern "C"
