// What the balance tables share: the entries of the display list with their row labels, the
// sample rows a group shows, and cells that show any missing value as "_". They read the
// input's variables, the displayed covariates, the score slots of the statistics vector, the
// MATCH and weight options and the group's usable entries and samples; they write the row's
// label slots of the output record.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/match.h"
#include "state/output.h"
#include "state/statvec.h"
#include "state/weights.h"

extern "C" {

// The records a balance table's rows read and the output record they fill: the context a
// table hands its row visitors. A table that shows no sample rows leaves match and weights null.
struct qrn_balancerecs {
  const qrn_input *input;
  const qrn_matchopts *match;
  const qrn_weights *weights;
  const qrn_balance *balance;
  const qrn_statvec *vec;
  const qrn_group *group;
  qrn_output *output;
};

// The continuous entries of the display list (score, logit, covariates not left out of the
// group), each with its label put into row_var: visit(context, slot) per entry.
void qrn_each_display_value(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                            const qrn_group *group, qrn_output *output, void (*visit)(void *, int32_t), void *context);
// The CLASS covariates displayed as one indicator, each with its label (name = level) put
// into row_var: visit(context, c).
void qrn_each_display_class(const qrn_input *input, const qrn_balance *balance, const qrn_group *group,
                            qrn_output *output, void (*visit)(void *, int32_t), void *context);

// A balance table whole: binds it by its name (with the treatment labels as _TrtLevel and
// _CntlLevel when level_labels is set), sends value_rows for each displayed value and
// class_rows for each displayed class with the records as context, and ends it.
void qrn_balance_table(void *table, const char *name, bool level_labels, void (*value_rows)(void *, int32_t),
                       void (*class_rows)(void *, int32_t), qrn_balancerecs recs);

// The label message of the group's Weighted row, or 0 when the group shows none.
int32_t qrn_weighted_label(const qrn_matchopts *match, const qrn_weights *weights, const qrn_group *group);
// The samples a group shows, in table order (at most four): the block of samp.sample a row
// reads and the message of its label.
struct qrn_samplerow {
  int32_t block, label;
};
int32_t qrn_sample_rows(const qrn_matchopts *match, const qrn_weights *weights, const qrn_group *group,
                        qrn_samplerow *rows);
// Blanks row_sample and formats a sample label into it.
void qrn_sample_label(qrn_output *output, int32_t message);

}  // extern "C"
