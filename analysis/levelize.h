// The levelization phase of a BY group and its parts: the callbacks through which the design
// library reads the group's QRNDATA records, and the treated level, group labels and two-level
// covariates.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// 0, or 1 when the design cannot be prepared or the group lacks two treatment levels, its
// TREATED= level or two units of each group. Reads the ID text width and the statistics
// vector's covariates; lays out QRNLREG and writes one record per used observation, and
// writes the design's levels into `model`, the treated level and the labels into `input` and
// `output`, the two-level covariates' labels into `balance` and the group's counts, scales and
// design form into `group`. QRNDATA is read for the last time.
int32_t qrn_levelize(const qrn_weights *weights, const qrn_statvec *statvec, qrn_input *input, qrn_model *model,
                     qrn_balance *balance, qrn_work *work, qrn_group *group, qrn_output *output, qrn_run *run);

// The records the QRNDATA callbacks read and write, the owner of the group's design context
// while the phase runs.
struct qrn_datafeed {
  const qrn_input *input;
  const qrn_model *model;
  qrn_work *work;    // QRNDATA; each record is copied into its view's buffer
  qrn_group *group;  // the scales, the records read and their block reader
  qrn_run *run;      // the block reader's pool
};

int32_t qrn_data_rewind(zdesctx *ctx);                            // 0
int32_t qrn_data_next(zdesctx *ctx);                              // 1 while a record is current
int32_t qrn_data_supply(zdesctx *ctx, const char *letters, ...);  // 1

// Which of the treatment's two levels is treated; 1 after message 227 when TREATED= names
// neither (status 112 in `run`).
int32_t qrn_treated_level(const qrn_model *model, qrn_input *input, qrn_group *group, qrn_run *run);
// The treated and control labels, cut to fit the run's columns, and the output's label width.
void qrn_group_labels(qrn_input *input, qrn_output *output, qrn_run *run);
// The displayed CLASS covariates with two levels in the group, and their level labels.
void qrn_binary_covariates(const qrn_model *model, qrn_balance *balance, qrn_group *group, qrn_run *run);

}  // extern "C"
